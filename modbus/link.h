#pragma once
// The link under a Modbus line: libmodbus's context over one back end (serial RTU or TCP),
// opened and reopened, with the frames on it read, timed and recovered from.
//
// One fault costs one recovery: after a damaged frame, or one from another slave, the line
// discards input until it has been quiet for kRecoveryQuietShare of the reply timeout (at
// least the silence that ends a frame); libmodbus's own error recovery is off. Between a reply
// and the next request the line waits that silence (frame_timing.h), from the reply's end.
//
// When the serial device goes away (an I/O error, an unplugged USB adapter), the link closes it
// and tries to reopen it on later requests, at most once every reopenIntervalMs (a second
// unless set); takeNotices() says so once. With openLater, a line that cannot be opened at the
// start is tried again the same way.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "modbus/back_end.h"
#include "modbus/frame.h"
#include "modbus/frame_timing.h"
#include "modbus/line_options.h"

namespace modbus {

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
    // The unit id the following requests go to.
    void setSlave(int slave);

    bool isOpen() const { return open_; }
    // False while the device is lost and not yet back.
    bool usable();
    // What happened to the serial device since the last call (lost, reopened), once each.
    std::vector<std::string> takeNotices();

    // Sends a request: slave, function and data, which libmodbus frames for its back end. 0 when
    // it went out, otherwise errno (a device that is gone is closed, to be reopened later).
    int send(const std::vector<std::uint8_t>& request);
    // Input within `timeout`; false when the line stays quiet.
    bool inputWithin(Clock::duration timeout);
    // One frame, from input that has begun to arrive. A device that is gone is closed.
    Frame receive();
    // When the last input was read: the end of the last frame, or of a recovery's noise.
    Clock::time_point lastInput() const { return lastInput_; }
    // After a damaged frame: discards input until quiet, for a reply timeout at most.
    void recover();

private:
    void open();
    void lost(int error);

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
    std::vector<std::string> notices_;
};

}  // namespace modbus
