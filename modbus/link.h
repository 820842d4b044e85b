#pragma once
// The link under a Modbus line: libmodbus's context over one back end (serial RTU or TCP),
// opened and reopened, with the frames on it read, timed and recovered from.
//
// One fault costs one recovery: a frame cut short is given up kRecoveryQuietShare of the reply
// timeout after its last byte (libmodbus's byte timeout), and after a damaged frame, or noise,
// the line discards input until it has been quiet for that long since the last byte (at least
// 3.5 characters); libmodbus's own error recovery is off. Between a reply and the next request
// the line waits that silence (frame_timing.h), from the reply's end.
//
// A line that never goes quiet is a fault with a bound: input that runs on for more than
// kLongestFrame bytes, or for longer than the reply timeout (and a longest frame's wire time),
// with no silence that ends a frame in it, is no frame of any device; quietFault() names it.
//
// When the serial device goes away (an I/O error, an unplugged USB adapter), the link closes it
// and tries to reopen it on later requests, at most once every reopenIntervalMs (a second
// unless set); takeNotices() says so once. With openLater, a line that cannot be opened at the
// start is tried again the same way. Every wait for input ends within kStopCheckMs of a stop
// being asked for (LineOptions::stopRequested).

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "modbus/back_end.h"
#include "modbus/frame.h"
#include "modbus/frame_timing.h"
#include "modbus/line_options.h"

namespace modbus {

// RTU's longest frame, in bytes.
constexpr int kLongestFrame = 256;

class Link {
public:
    using Clock = std::chrono::steady_clock;

    // Opens and configures the line. Throws ModbusLineError, also for a baud rate the line
    // cannot be set to; with options.openLater, not for a line that cannot be opened now.
    explicit Link(const LineOptions& options);
    ~Link();
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    const LineOptions& options() const { return options_; }
    std::string name() const { return backEnd_->name(); }
    const FrameTiming& timing() const { return timing_; }
    // Whether frames carry a transaction id of their own (TCP).
    bool carriesTransactions() const { return !options_.tcp.empty(); }
    // The unit id the following requests go to.
    void setSlave(int slave);

    bool isOpen() const { return open_; }
    // False while the device is lost and not yet back.
    bool usable();
    // What happened to the serial device since the last call (lost, reopened), once each.
    std::vector<std::string> takeNotices();

    // Sends a request: slave, function and data, which the back end frames, with its
    // transaction id where frames carry one. 0 when it went out, otherwise errno (a device
    // that is gone is closed, to be reopened later).
    int send(const std::vector<std::uint8_t>& request, std::uint16_t transaction);
    // Input within `timeout`; false when the line stays quiet, or a stop was asked for.
    bool inputWithin(Clock::duration timeout);
    // Whether a stop has been asked for (LineOptions::stopRequested).
    bool stopped() const { return options_.stopRequested != nullptr && options_.stopRequested(); }
    // One frame, from input that has begun to arrive. A device that is gone is closed.
    Frame receive();
    // When the last input was read: the end of the last frame, or of a recovery's noise.
    Clock::time_point lastInput() const { return lastInput_; }
    // After a damaged frame: discards input until quiet, for a reply timeout at most.
    void recover();
    // Set when the input has run on too long without the silence that ends a frame: "the line
    // never went quiet: N bytes in M ms".
    std::optional<std::string> quietFault() const;

private:
    void open();
    void lost(int error);
    // Input read at `now`, `bytes` of it: a run of input goes on, or a new one starts after
    // the silence that ends a frame.
    void inputRead(Clock::time_point now, std::size_t bytes);

    LineOptions options_;
    std::unique_ptr<BackEnd> backEnd_;
    FrameTiming timing_;
    modbus_t* context_ = nullptr;
    bool open_ = false;
    bool everOpen_ = false;  // false: not opened since the start, so not "back" once open
    // Not opened at the start: the options' repliesTakeWireTime was judged without the device.
    bool judgedWithoutDevice_ = false;
    Clock::time_point lastOpenTry_;
    Clock::time_point lastInput_;
    // The input read since the line was last quiet for 3.5 characters.
    Clock::time_point runStart_;
    std::size_t runBytes_ = 0;
    std::vector<std::string> notices_;
};

}  // namespace modbus
