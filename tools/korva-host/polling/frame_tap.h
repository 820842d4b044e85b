#pragma once
// --frames: the bytes on the serial line, as the device sees them. The tap opens the serial
// device itself (through libmodbus, at the line's baud rate, parity and stop bits, 8 data bits)
// and offers a pseudo-terminal in its place, which the Modbus line opens instead. A thread
// passes every byte on unchanged, both ways, and keeps them as frames: a frame ends when the
// other side starts to send, or after the silence that ends a frame (at least 2 ms). A reply's
// answer time is the device's turnaround, by the line's own rule: from the request's last byte as
// the host sent it to the reply's last byte, less the time the line carries both. On a
// pseudo-terminal not known to be paced the bytes take no wire time and the turnaround is unknown:
// the reply's time after the request is kept instead.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "modbus/line_options.h"

// libmodbus's own name for its context; declared here so this header needs not include it.
typedef struct _modbus modbus_t;  // NOLINT(bugprone-reserved-identifier)

namespace korvahost {

struct LineFrame {
    bool fromHost = true;                      // a request; false: the device's reply
    std::chrono::system_clock::time_point at;  // its first byte
    std::vector<std::uint8_t> bytes;
    // A reply right after a request: the device's turnaround, or where that is unknown the
    // time the reply came after the request.
    std::optional<double> answerMs;
    std::optional<double> afterRequestMs;
};

// The wall-clock time of its first byte, "2024-03-05 09:07:03.125" (not the --clock time).
std::string frameTime(const LineFrame& frame);
// "> 01 03 00 00 00 02 c4 0b", "< 01 03 04 00 f0 01 c2 ... (answered in 3.7 ms)", or
// "< ... (came 0.2 ms after the request; turnaround unknown on a pseudo-terminal)".
std::string frameText(const LineFrame& frame);

class FrameTap {
public:
    // Opens line.device. Throws modbus::ModbusLineError naming it when it cannot be opened.
    explicit FrameTap(const modbus::LineOptions& line);
    ~FrameTap();
    FrameTap(const FrameTap&) = delete;
    FrameTap& operator=(const FrameTap&) = delete;

    // The pseudo-terminal the Modbus line opens in the serial device's place.
    const std::string& hostPath() const { return hostPath_; }

    // The frames since the last call, the one still coming included.
    std::vector<LineFrame> take();

private:
    using Clock = std::chrono::steady_clock;

    void run();
    void received(bool fromHost, const std::uint8_t* bytes, std::size_t count);

    modbus_t* device_ = nullptr;
    int deviceFd_ = -1;
    int master_ = -1;
    int slave_ = -1;  // kept open, so the master side stays usable while the line reopens
    int wake_[2] = {-1, -1};
    std::string hostPath_;
    std::chrono::microseconds frameGap_;
    std::chrono::nanoseconds characterTime_;
    bool wireTimed_ = true;  // bytes take their wire time: a serial device, or a paced peer

    std::mutex mutex_;
    std::vector<LineFrame> frames_;
    bool open_ = false;  // frames_.back() may still grow
    Clock::time_point lastByte_;
    Clock::time_point lastHostByte_;
    bool lastFromHost_ = false;      // the last frame, taken or not, was a request
    std::size_t requestLength_ = 0;  // the last request's bytes
    bool answering_ = false;         // the frame being received is a reply to that request
    std::thread thread_;
};

}  // namespace korvahost
