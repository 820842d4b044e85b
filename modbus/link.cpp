#include "modbus/link.h"

#include <poll.h>
#include <unistd.h>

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

std::uint32_t wholeSeconds(Link::Clock::duration duration)
{
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::seconds>(duration).count());
}

std::uint32_t restMicros(Link::Clock::duration duration)
{
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(duration).count() % 1000000);
}

// Whether `fd` has input now.
bool readable(int fd)
{
    pollfd watched{fd, POLLIN, 0};
    return poll(&watched, 1, 0) > 0 && (watched.revents & POLLIN) != 0;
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
    const auto timeout = std::chrono::milliseconds(options.timeoutMs);
    modbus_set_slave(context_, options.slave);
    modbus_set_response_timeout(context_, wholeSeconds(timeout), restMicros(timeout));
    // A frame cut short is given up as soon as the recovery after it could end, not after
    // libmodbus's 500 ms: the rest of a frame follows its start without a pause.
    modbus_set_byte_timeout(context_, wholeSeconds(timing_.recoveryQuiet),
                            restMicros(timing_.recoveryQuiet));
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

int Link::send(const std::vector<std::uint8_t>& request, std::uint16_t transaction)
{
    // A request goes out only once the line has been quiet for a frame's silence: the run of
    // input before it is over, even when replies come sooner than the wire could carry them
    // (a simulated bus) and the gaps between them look shorter than a frame's.
    runBytes_ = 0;
    const int error = backEnd_->send(context_, request, transaction);
    if (error != 0 && deviceGone(error)) {
        lost(error);
    }
    return error;
}

bool Link::inputWithin(Clock::duration timeout)
{
    const int fd = modbus_get_socket(context_);
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (stopped()) {
            return false;
        }
        const auto left =
            std::clamp<Clock::duration>(deadline - Clock::now(), Clock::duration::zero(),
                                        std::chrono::milliseconds(kStopCheckMs));
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        const timespec wait{static_cast<time_t>(ns / 1000000000),
                            static_cast<long>(ns % 1000000000)};
        pollfd watched{fd, POLLIN, 0};
        const int ready = ppoll(&watched, 1, &wait, nullptr);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready != 0 || Clock::now() >= deadline) {
            // A line that reports only its hang-up has nothing to read: the read finds it gone.
            return ready > 0 && (watched.revents & (POLLIN | POLLERR | POLLHUP)) != 0;
        }
    }
}

void Link::inputRead(Clock::time_point now, std::size_t bytes)
{
    if (now - lastInput_ > timing_.gap + timing_.character * static_cast<int>(bytes) ||
        runBytes_ == 0) {
        runStart_ = now;
        runBytes_ = 0;
    }
    runBytes_ += bytes;
    lastInput_ = now;
}

Frame Link::receive()
{
    std::uint8_t bytes[MODBUS_TCP_MAX_ADU_LENGTH];
    const int received = modbus_receive_confirmation(context_, bytes);
    const int error = errno;
    const auto now = Clock::now();
    Frame frame;
    if (received > 0) {
        frame = backEnd_->frameOf(bytes, received);
    } else if (received == 0) {
        frame = backEnd_->otherSlaveFrame(bytes);
    } else {
        frame.error = error;
        frame.kind = deviceGone(error) ? FrameKind::Gone : FrameKind::Damaged;
    }
    inputRead(now, received > 0 ? static_cast<std::size_t>(received)
                                : std::max<std::size_t>(frame.bytes.size(), 1));
    // A frame cut short ended a byte timeout ago: the quiet after it has begun then.
    if (received < 0 && error == ETIMEDOUT) {
        lastInput_ = now - timing_.recoveryQuiet;
    }
    frame.end = lastInput_;
    if (frame.kind == FrameKind::Gone) {
        lost(error);
    }
    return frame;
}

void Link::recover()
{
    const int fd = modbus_get_socket(context_);
    const auto limit = Clock::now() + std::chrono::milliseconds(options_.timeoutMs);
    for (;;) {
        if (carriesTransactions()) {
            const int flushed = modbus_flush(context_);
            if (flushed > 0) inputRead(Clock::now(), static_cast<std::size_t>(flushed));
        } else {
            std::uint8_t discarded[256];
            ssize_t got = 0;
            while (readable(fd) && (got = ::read(fd, discarded, sizeof discarded)) > 0) {
                inputRead(Clock::now(), static_cast<std::size_t>(got));
            }
        }
        const auto now = Clock::now();
        const auto quietLeft = lastInput_ + timing_.recoveryQuiet - now;
        if (quietLeft <= Clock::duration::zero() || now >= limit || quietFault() ||
            !inputWithin(std::min<Clock::duration>(quietLeft, limit - now))) {
            return;
        }
    }
}

std::optional<std::string> Link::quietFault() const
{
    // A gateway's frames are told apart by their headers; a run the line has been quiet after
    // is over.
    if (timing_.gap == Clock::duration::zero() || runBytes_ == 0 ||
        Clock::now() - lastInput_ > timing_.gap) {
        return std::nullopt;
    }
    const auto longest = std::max<Clock::duration>(std::chrono::milliseconds(options_.timeoutMs),
                                                   timing_.character * kLongestFrame);
    const auto lasted = lastInput_ - runStart_;
    if (runBytes_ <= static_cast<std::size_t>(kLongestFrame) && lasted <= longest) {
        return std::nullopt;
    }
    return "the line never went quiet: " + std::to_string(runBytes_) + " bytes in " +
           std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(lasted).count()) +
           " ms";
}

}  // namespace modbus
