#include "modbus/link.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

#include <modbus.h>

#include "modbus/pseudo_terminal.h"

namespace modbus {

namespace {

// Errors that mean the serial device itself is gone, not that a reply went wrong.
bool deviceGone(int error)
{
    return error == EIO || error == ENXIO || error == ENODEV || error == EBADF ||
           error == ECONNRESET || error == EPIPE || error == ENOENT;
}

}  // namespace

Link::Link(const LineOptions& options)
    : options_(options), backEnd_(backEndFor(options)), timing_(backEnd_->timing())
{
    // A gateway's replies take no wire time of a line, whatever the options said.
    options_.repliesTakeWireTime = timing_.repliesTakeWireTime;
    context_ = backEnd_->newContext();
    if (context_ == nullptr) {
        throw ModbusLineError("cannot use " + name() + ": " + modbus_strerror(errno));
    }
    const auto seconds = static_cast<std::uint32_t>(options.timeoutMs / 1000);
    const auto micros = static_cast<std::uint32_t>(options.timeoutMs % 1000 * 1000);
    modbus_set_slave(context_, options.slave);
    modbus_set_response_timeout(context_, seconds, micros);
    // A reply cut short is given up after the reply timeout too, not libmodbus's 500 ms.
    modbus_set_byte_timeout(context_, seconds, micros);
    // libmodbus's error recovery is left off. Its link recovery resends a request until the
    // write succeeds, which never ends while the device is unplugged; its protocol recovery
    // waits a whole reply timeout after a damaged frame, before the line's own recovery.
    modbus_set_error_recovery(context_, MODBUS_ERROR_RECOVERY_NONE);
    try {
        open();
    } catch (const ModbusLineError& e) {
        if (!options.openLater) {
            modbus_free(context_);
            throw;
        }
        notices_.push_back(std::string(e.what()) + ": trying to open it every " +
                           std::to_string(options_.reopenIntervalMs) + " ms");
        judgedWithoutDevice_ = true;
    } catch (...) {
        modbus_free(context_);
        throw;
    }
}

Link::~Link()
{
    if (open_) {
        modbus_close(context_);
    }
    modbus_free(context_);
}

void Link::open()
{
    lastOpenTry_ = Clock::now();
    if (modbus_connect(context_) != 0) {
        const int error = errno;
        throw ModbusLineError("cannot open " + name() + ": " + backEnd_->whyNotConnected(error));
    }
    try {
        backEnd_->checkConnected(context_);
    } catch (...) {
        modbus_close(context_);
        throw;
    }
    open_ = true;
    everOpen_ = true;
    if (judgedWithoutDevice_) {
        // Whether replies take their wire time was judged before the line could be opened,
        // perhaps of a device not there yet: one that turns out a pseudo-terminal carries them
        // at once, unless its peer paces itself, which no peer started after the line can have
        // been told to.
        judgedWithoutDevice_ = false;
        if (isPseudoTerminal(options_.device)) {
            options_.repliesTakeWireTime = false;
            timing_.repliesTakeWireTime = false;
        }
    }
}

void Link::setSlave(int slave)
{
    options_.slave = slave;
    modbus_set_slave(context_, slave);
}

bool Link::usable()
{
    if (open_) {
        return true;
    }
    if (Clock::now() - lastOpenTry_ < std::chrono::milliseconds(options_.reopenIntervalMs)) {
        return false;
    }
    const bool reopened = everOpen_;
    try {
        open();
    } catch (const ModbusLineError&) {
        return false;
    }
    notices_.push_back(name() +
                       (reopened ? " is back: polling resumes" : " is open: polling starts"));
    return true;
}

std::vector<std::string> Link::takeNotices()
{
    std::vector<std::string> taken;
    taken.swap(notices_);
    return taken;
}

void Link::lost(int error)
{
    modbus_close(context_);
    open_ = false;
    lastOpenTry_ = Clock::now();
    notices_.push_back(name() + " lost (" + modbus_strerror(error) +
                       "): trying to reopen it every " + std::to_string(options_.reopenIntervalMs) +
                       " ms");
}

int Link::send(const std::vector<std::uint8_t>& request)
{
    if (modbus_send_raw_request(context_, request.data(), static_cast<int>(request.size())) >= 0) {
        return 0;
    }
    const int error = errno;
    if (deviceGone(error)) {
        lost(error);
    }
    return error;
}

bool Link::inputWithin(Clock::duration timeout)
{
    const int fd = modbus_get_socket(context_);
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const auto left =
            std::max<Clock::duration>(deadline - Clock::now(), Clock::duration::zero());
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        const timespec wait{static_cast<time_t>(ns / 1000000000),
                            static_cast<long>(ns % 1000000000)};
        pollfd watched{fd, POLLIN, 0};
        const int ready = ppoll(&watched, 1, &wait, nullptr);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        // A line that reports only its hang-up has nothing to read: the read finds it gone.
        return ready > 0 && (watched.revents & (POLLIN | POLLERR | POLLHUP)) != 0;
    }
}

Frame Link::receive()
{
    std::uint8_t bytes[MODBUS_TCP_MAX_ADU_LENGTH];
    const int received = modbus_receive_confirmation(context_, bytes);
    const int error = errno;
    lastInput_ = Clock::now();
    Frame frame;
    if (received > 0) {
        frame = backEnd_->frameOf(bytes, received);
    } else if (received == 0) {
        frame.kind = FrameKind::OtherSlave;  // libmodbus skips the CRC of another slave's frame
    } else {
        frame.error = error;
        frame.kind = deviceGone(error) ? FrameKind::Gone : FrameKind::Damaged;
    }
    frame.end = lastInput_;
    if (frame.kind == FrameKind::Gone) {
        lost(error);
    }
    return frame;
}

void Link::recover()
{
    modbus_flush(context_);
    const auto limit = Clock::now() + std::chrono::milliseconds(options_.timeoutMs);
    while (Clock::now() < limit && inputWithin(timing_.recoveryQuiet)) {
        modbus_flush(context_);
        lastInput_ = Clock::now();
    }
}

}  // namespace modbus
