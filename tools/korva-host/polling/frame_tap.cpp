#include "tools/korva-host/polling/frame_tap.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <modbus.h>

#include "modbus/frame_timing.h"
#include "modbus/pseudo_terminal.h"

namespace korvahost {

namespace {

void writeAll(int fd, const std::uint8_t* bytes, std::size_t count)
{
    while (count > 0) {
        const ssize_t written = write(fd, bytes, count);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && errno == EAGAIN) {
            pollfd ready{fd, POLLOUT, 0};
            poll(&ready, 1, 100);
            continue;
        }
        if (written <= 0) return;  // the other side is gone: the line says so itself
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
}

}  // namespace

std::string frameTime(const LineFrame& frame)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(frame.at);
    const long millis = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(frame.at.time_since_epoch()).count() %
        1000);
    std::tm parts{};
    localtime_r(&seconds, &parts);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    char withMillis[48];
    std::snprintf(withMillis, sizeof withMillis, "%s.%03ld", text, millis);
    return withMillis;
}

std::string frameText(const LineFrame& frame)
{
    std::string line = frame.fromHost ? ">" : "<";
    for (const std::uint8_t byte : frame.bytes) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02x", byte);
        line += hex;
    }
    char answer[96] = "";
    if (frame.answerMs) {
        std::snprintf(answer, sizeof answer, " (answered in %.1f ms)", *frame.answerMs);
    } else if (frame.afterRequestMs) {
        std::snprintf(answer, sizeof answer,
                      " (came %.1f ms after the request; turnaround unknown on a pseudo-terminal)",
                      *frame.afterRequestMs);
    }
    line += answer;
    return line;
}

FrameTap::FrameTap(const modbus::LineOptions& line)
{
    device_ = modbus_new_rtu(line.device.c_str(), line.baud, line.parity, 8, line.stopBits);
    if (device_ == nullptr || modbus_connect(device_) != 0) {
        const std::string reason = std::strerror(errno);
        if (device_ != nullptr) modbus_free(device_);
        throw modbus::ModbusLineError("cannot open " + line.device + ": " + reason);
    }
    deviceFd_ = modbus_get_socket(device_);
    termios raw{};
    cfmakeraw(&raw);
    char name[256] = {};
    if (openpty(&master_, &slave_, name, &raw, nullptr) != 0 || pipe(wake_) != 0) {
        const std::string reason = std::strerror(errno);
        modbus_close(device_);
        modbus_free(device_);
        throw modbus::ModbusLineError("--frames: no pseudo-terminal: " + reason);
    }
    hostPath_ = name;
    // The line's own silence between frames, and at least 2 ms: the tap's thread may wake that
    // much late between the bytes of one frame.
    frameGap_ = std::max<std::chrono::microseconds>(
        std::chrono::microseconds(2000),
        std::chrono::duration_cast<std::chrono::microseconds>(modbus::frameGap(line.format())));
    characterTime_ = modbus::characterTime(line.format());
    wireTimed_ = line.repliesTakeWireTime || !modbus::isPseudoTerminal(line.device);
    thread_ = std::thread(&FrameTap::run, this);
}

FrameTap::~FrameTap()
{
    const char stop = 0;
    (void)!write(wake_[1], &stop, 1);
    thread_.join();
    close(wake_[0]);
    close(wake_[1]);
    close(master_);
    close(slave_);
    modbus_close(device_);
    modbus_free(device_);
}

void FrameTap::run()
{
    pollfd watched[3] = {{master_, POLLIN, 0}, {deviceFd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    std::uint8_t chunk[512];
    for (;;) {
        if (poll(watched, 3, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (watched[2].revents != 0) return;
        for (int side = 0; side < 2; ++side) {
            if ((watched[side].revents & POLLIN) == 0) continue;
            const ssize_t got = read(watched[side].fd, chunk, sizeof chunk);
            if (got <= 0) continue;
            received(side == 0, chunk, static_cast<std::size_t>(got));
            writeAll(side == 0 ? deviceFd_ : master_, chunk, static_cast<std::size_t>(got));
        }
        // A side that hangs up (the line closed its end) is not polled until it has input.
        for (int side = 0; side < 2; ++side) {
            if ((watched[side].revents & (POLLHUP | POLLERR)) != 0 &&
                (watched[side].revents & POLLIN) == 0) {
                poll(nullptr, 0, 10);
            }
        }
    }
}

void FrameTap::received(bool fromHost, const std::uint8_t* bytes, std::size_t count)
{
    const auto now = Clock::now();
    std::lock_guard<std::mutex> lock(mutex_);
    const bool continues = open_ && !frames_.empty() && frames_.back().fromHost == fromHost &&
                           now - lastByte_ < frameGap_;
    if (!continues) {
        LineFrame frame;
        frame.fromHost = fromHost;
        frame.at = std::chrono::system_clock::now();
        answering_ = !fromHost && lastFromHost_;
        if (fromHost) requestLength_ = 0;
        frames_.push_back(std::move(frame));
        open_ = true;
        lastFromHost_ = fromHost;
    }
    LineFrame& frame = frames_.back();
    frame.bytes.insert(frame.bytes.end(), bytes, bytes + count);
    lastByte_ = now;
    if (fromHost) {
        lastHostByte_ = now;
        requestLength_ += count;
    } else if (answering_) {
        // Up to the reply's last byte so far, so the figure holds whether its bytes come spread
        // over its wire time (a serial device) or at once at its end (a paced pseudo-terminal).
        const auto after = now - lastHostByte_;
        if (wireTimed_) {
            const auto carried =
                characterTime_ * static_cast<long>(requestLength_ + frame.bytes.size());
            frame.answerMs =
                std::max(0.0, std::chrono::duration<double, std::milli>(after - carried).count());
        } else {
            frame.afterRequestMs = std::chrono::duration<double, std::milli>(after).count();
        }
    }
}

std::vector<LineFrame> FrameTap::take()
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<LineFrame> taken;
    taken.swap(frames_);
    open_ = false;
    return taken;
}

}  // namespace korvahost
