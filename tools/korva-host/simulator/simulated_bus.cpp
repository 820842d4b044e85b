#include "tools/korva-host/simulator/simulated_bus.h"

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <stdexcept>

namespace korvahost {

namespace {

// A frame written at once arrives at once on a pseudo-terminal: bytes that follow within this
// are the same frame's.
constexpr std::chrono::microseconds kFrameQuiet{300};

void closeIfOpen(int& fd)
{
    if (fd >= 0) close(fd);
    fd = -1;
}

timespec timespecOf(std::chrono::nanoseconds wait)
{
    if (wait < std::chrono::nanoseconds::zero()) wait = std::chrono::nanoseconds::zero();
    const auto ns = wait.count();
    return timespec{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
}

}  // namespace

SimulatedBus::SimulatedBus(const modbus::SerialFormat& format, bool paced)
    : format_(format), paced_(paced)
{
    termios raw{};
    cfmakeraw(&raw);
    char name[256] = {};
    if (openpty(&master_, &slave_, name, &raw, nullptr) != 0 || pipe(stopPipe_) != 0) {
        const std::string reason = std::strerror(errno);
        closeIfOpen(master_);
        closeIfOpen(slave_);
        throw std::runtime_error("cannot start a simulated line: " + reason);
    }
    devicePath_ = name;
}

SimulatedBus::~SimulatedBus()
{
    if (server_.joinable()) {
        const char stop = 's';
        if (write(stopPipe_[1], &stop, 1) != 1) {
            // The pipe cannot be full or closed here; without the byte the thread would not end.
            std::terminate();
        }
        server_.join();
    }
    closeIfOpen(master_);
    closeIfOpen(slave_);
    closeIfOpen(stopPipe_[0]);
    closeIfOpen(stopPipe_[1]);
}

void SimulatedBus::add(std::unique_ptr<SimulatedUnit> unit)
{
    const int id = unit->unit();
    units_[id] = std::move(unit);
}

void SimulatedBus::start()
{
    server_ = std::thread(&SimulatedBus::serve, this);
}

void SimulatedBus::serve()
{
    for (;;) {
        pollfd watched[2] = {{master_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        const bool waiting = !due_.empty();
        const timespec wait = timespecOf(waiting ? due_.begin()->first - Clock::now()
                                                 : std::chrono::nanoseconds::zero());
        const int ready = ppoll(watched, 2, waiting ? &wait : nullptr, nullptr);
        if (ready < 0 && errno != EINTR) return;
        if (watched[1].revents != 0) return;
        sendDue();
        if (ready <= 0 || (watched[0].revents & POLLIN) == 0) continue;
        const Clock::time_point received = Clock::now();
        std::vector<std::uint8_t> frame;
        if (!readFrame(frame)) return;
        if (!frame.empty()) route(frame, received);
    }
}

bool SimulatedBus::readFrame(std::vector<std::uint8_t>& frame)
{
    for (;;) {
        std::uint8_t bytes[512];
        const ssize_t got = read(master_, bytes, sizeof bytes);
        if (got > 0) frame.insert(frame.end(), bytes, bytes + got);
        pollfd watched[2] = {{master_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        const timespec quiet = timespecOf(kFrameQuiet);
        const int ready = ppoll(watched, 2, &quiet, nullptr);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0 || watched[1].revents != 0) return false;
        if (ready == 0 || (watched[0].revents & POLLIN) == 0) return true;
    }
}

void SimulatedBus::route(const std::vector<std::uint8_t>& frame, Clock::time_point received)
{
    const int id = frame[0];
    if (id == 0) {
        for (auto& [unitId, unit] : units_) unit->answer(frame.data(), frame.size());
        return;
    }
    const auto unit = units_.find(id);
    if (unit == units_.end()) return;  // no such unit on the line: nothing answers
    schedule(unit->second->answer(frame.data(), frame.size()), frame.size(), received);
}

// On a pseudo-terminal the request came at once; on the line its last byte came requestLength
// characters after its first, and the reply may start once its frame has ended.
void SimulatedBus::schedule(const UnitAnswer& answer, std::size_t requestLength,
                            Clock::time_point received)
{
    if (answer.reply.empty()) return;
    Clock::time_point at = received + answer.late;
    if (paced_) at += modbus::requestToReplyEnd(requestLength, answer.pacedLength, format_);
    due_.emplace(at, answer.reply);
    for (const std::vector<std::uint8_t>& frame : answer.babble) {
        at += modbus::frameGap(format_) + modbus::characterTime(format_) * frame.size();
        due_.emplace(at, frame);
    }
}

void SimulatedBus::sendDue()
{
    while (!due_.empty() && due_.begin()->first <= Clock::now()) {
        const std::vector<std::uint8_t>& frame = due_.begin()->second;
        // A full terminal (the host gone for good) loses the frame, as the line would.
        if (write(master_, frame.data(), frame.size()) < 0 && errno == EINTR) continue;
        due_.erase(due_.begin());
    }
}

}  // namespace korvahost
