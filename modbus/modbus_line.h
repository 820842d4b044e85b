#pragma once
// A Modbus line to field devices, serial RTU or TCP through libmodbus: reads of register
// blocks and register writes whose reply is kept word for word, so the device object can judge
// it. Its parts: the link (link.h: opening, reopening, framing and timing over a back end), the
// ledger of owed replies with the in-step confirmation (owed_replies.h), the turnaround
// statistics (turnaround_stats.h), and the classifier that says once what a frame is
// (frame_classifier.h), which each exchange loops over.
//
// A complete frame that no request explains, found before a request or while waiting for a
// reply, puts the line out of step: the read says so, and the polling reads nothing more that
// round.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "modbus/frame_classifier.h"
#include "modbus/line_options.h"
#include "modbus/link.h"
#include "modbus/owed_replies.h"
#include "modbus/register_reads.h"
#include "modbus/request_frames.h"
#include "modbus/turnaround_stats.h"

namespace modbus {

// How one read exchange went.
struct ReadReply {
    std::string error;       // empty: the words are the reply's; otherwise why not
    int exception = 0;       // the code of an exception reply (2: illegal data address), or 0
    bool outOfStep = false;  // a frame no request explains came: nothing more is read this round
    bool answered() const { return error.empty(); }
};

// How one write exchange went.
struct WriteReply {
    bool answered = false;  // a reply of the written function came back
    std::string error;      // otherwise, why not (timeout, exception reply, ...)
    int exception = 0;      // the code of an exception reply: the device refused the write
    // The reply's words: for function 06 the echoed value, then the address; for function 16
    // the function code, then the register count.
    std::uint16_t words[2] = {0, 0};
};

class ModbusLine {
public:
    using Clock = std::chrono::steady_clock;

    // Opens and configures the line (a serial device: 8 data bits, 1 stop bit). Throws
    // ModbusLineError, also for a baud rate the line cannot be set to; with options.openLater,
    // a line that cannot be opened now is taken as lost (link.h).
    explicit ModbusLine(const LineOptions& options);

    const LineOptions& options() const { return link_.options(); }
    // "serial device /dev/ttyUSB0" or "gateway 10.0.0.5:502", as messages name the line.
    std::string name() const { return link_.name(); }

    // The unit id the following requests go to: several devices share one line, each polled
    // in turn. What the line owes is kept per slave, so that a device that stops answering
    // holds back no request of another.
    void setSlave(int slave) { link_.setSlave(slave); }

    // Reads `count` registers from `address` into `words`; of coils or discrete inputs, each bit
    // into a word of its own as 0 or 1.
    ReadReply read(RegisterTable table, int address, int count, std::uint16_t* words);

    // Function 06 and function 16. The reply is also kept as lastWrite().
    WriteReply writeRegister(int address, int value);
    WriteReply writeRegisters(int address, int count, const std::uint16_t* values);
    const WriteReply& lastWrite() const { return lastWrite_; }
    // How many write exchanges have been tried on the line.
    int exchanges() const { return exchanges_; }

    // What happened to the serial device since the last call (lost, reopened), once each.
    std::vector<std::string> takeNotices() { return link_.takeNotices(); }

    // The reply shapes of the current slave's timed-out reads that may still be answered.
    ReplyShapes owedShapes() { return owed_.shapesOwedBy(slave()); }
    bool owes(const ReplyShape& shape) { return owedShapes().count(shape) != 0; }
    // Waits until a reply the current slave owes comes (then for the quiet after it) or the
    // first owed horizon passes. False when nothing was owed. A frame no request explains that
    // comes meanwhile puts the line out of step: takeOutOfStep() says so, once.
    bool awaitOwedReply();
    bool takeOutOfStep();
    // After the last request of a round that took a reply of a shape once past its horizon:
    // waits as long after the last reply taken as its own reply could come (the reply timeout
    // after the request, or past kPastHorizonWatch the slowest of the device's last 16
    // turnarounds), and for the quiet after any frame. False when a frame no request explains
    // came meanwhile.
    bool confirmInStep();

    // The last answered request's turnaround and reply time (TurnaroundStats).
    std::optional<double> lastTurnaroundMs() const { return turnarounds_.lastTurnaroundMs(); }
    double lastReplyMs() const { return turnarounds_.lastReplyMs(); }

private:
    enum class Outcome { Answered, Exception, TimedOut, Damaged, OutOfStep, Gone };
    struct Exchanged {
        Outcome outcome = Outcome::TimedOut;
        std::string error;
        int exception = 0;
        std::vector<std::uint8_t> frame;
    };

    int slave() const { return link_.options().slave; }
    Clock::duration replyTimeout() const;
    // Reads what is pending before a request, until the line has been quiet for a frame's
    // silence since the last frame, and no sooner than `until`; false when a complete frame
    // no request explains came.
    bool settle(Clock::time_point until = Clock::time_point());
    // One request and its reply: a short loop over the classes of the frames that come.
    Exchanged exchange(const Request& request);
    // How an exchange ends.
    static Exchanged failed(Outcome outcome, std::string error);
    Exchanged timedOut(const Request& request, Clock::time_point sent);
    Exchanged refused(const Frame& frame);
    Exchanged spoiled(ReplyClass kind, const Frame& frame);
    Exchanged taken(const Request& request, Clock::time_point sent, Frame frame);
    WriteReply writeExchange(const Request& request);

    Link link_;
    OwedReplies owed_;
    TurnaroundStats turnarounds_;
    FrameClassifier classifier_;
    // The last reply taken: the same frame again is that reply sent twice.
    std::vector<std::uint8_t> lastReply_;
    bool outOfStep_ = false;
    WriteReply lastWrite_;
    int exchanges_ = 0;
};

}  // namespace modbus
