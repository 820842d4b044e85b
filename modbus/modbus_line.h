#pragma once
// A Modbus line to field devices, serial RTU or TCP through libmodbus: reads of register
// blocks and register writes whose reply is kept word for word, so the device object can judge
// it. Its parts: the link (link.h: opening, reopening, framing and timing over a back end), the
// ledger of owed replies (owed_replies.h), the turnaround statistics (turnaround_stats.h), the
// counts of what each request met (line_counts.h), and the classifier that says once what a
// frame is (frame_classifier.h), which each exchange loops over.
//
// A reply is known to be its request's over TCP by its transaction id. Over RTU it is its
// request's unless another request's reply could have passed for it: a frame no request
// explains, found before a request, while waiting for a reply or in the watch at a round's end,
// puts the line out of step, and the round's readings are published only once confirmRound()
// has found it in step. A round that took a reply of a suspect shape (one whose given-up reply
// may still come, owed_replies.h) ends by watching for that request's own reply: watch()
// after the request, twice the device's slowest recent turnaround past the wire time of both,
// at most a reply timeout.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "modbus/frame_classifier.h"
#include "modbus/line_counts.h"
#include "modbus/line_options.h"
#include "modbus/link.h"
#include "modbus/owed_replies.h"
#include "modbus/register_reads.h"
#include "modbus/request_frames.h"
#include "modbus/turnaround_stats.h"

namespace modbus {

// Why an exchange brought no reply to use.
enum class LineFailure {
    None,        // answered
    Exception,   // an exception reply
    TimedOut,    // no reply within timeoutMs
    Damaged,     // a damaged frame, another slave's, a reply that does not answer the request
    OutOfStep,   // a frame no request explains: nothing more is read this round
    NeverQuiet,  // input with no silence in it: no frame of any device
    Stopped,     // a stop was asked for
    Gone,        // the device is gone or not open
};

// How one read exchange went.
struct ReadReply {
    std::string error;  // empty: the words are the reply's; otherwise why not
    LineFailure failure = LineFailure::None;
    int exception = 0;  // the code of an exception reply (2: illegal data address), or 0
    bool answered() const { return error.empty(); }
    bool outOfStep() const { return failure == LineFailure::OutOfStep; }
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
    // How many write exchanges have gone out on the line.
    int exchanges() const { return exchanges_; }

    // What happened on the line since the last call (the device lost or back, a frame
    // discarded), once each.
    std::vector<std::string> takeNotices();

    // The reply shapes of the current slave's reads that may still be answered late.
    ReplyShapes owedShapes() { return owed_.shapesOwedBy(slave()); }
    bool owes(const ReplyShape& shape) { return owedShapes().count(shape) != 0; }
    // Waits for a reply the current slave owes, `limit` at most and never past its horizon.
    // True when one came. A frame no request explains that comes meanwhile puts the line out of
    // step: takeOutOfStep() says so, once.
    bool awaitOwedReply(Clock::duration limit);
    bool takeOutOfStep();
    // At a round's end: the watch for a suspect reply's own (above), and the quiet after the
    // last frame. False when a frame no request explains came in the round or now; either way
    // the next round starts anew.
    bool confirmRound();
    // Whether a stop was asked for.
    bool stopped() const { return link_.stopped(); }

    // Replies from `slave` so far, late ones and exception replies included.
    long repliesFrom(int slave) const;
    // The late replies `slave` has given (RTU: those that came while owed; TCP: those of an
    // earlier transaction of ours).
    LateAnswers lateAnswers(int slave) const { return owed_.lateAnswers(slave); }

    // What each request met since the line was opened, and the frames that came unasked.
    const LineCounts& counts() const { return counts_; }

    // The last answered request's turnaround and reply time (TurnaroundStats).
    std::optional<double> lastTurnaroundMs() const { return turnarounds_.lastTurnaroundMs(); }
    double lastReplyMs() const { return turnarounds_.lastReplyMs(); }

private:
    struct Exchanged {
        LineFailure outcome = LineFailure::TimedOut;
        std::string error;
        int exception = 0;
        std::vector<std::uint8_t> frame;
    };

    int slave() const { return link_.options().slave; }
    Clock::duration replyTimeout() const;
    Clock::duration watch(std::size_t requestLength, std::size_t replyLength) const;
    // Reads what is pending, until the line has been quiet for a frame's silence since the
    // last frame and no sooner than `until`. False when a complete frame no request explains came,
    // or the line never went quiet (quietFault_ says so).
    bool settle(Clock::time_point until = Clock::time_point());
    // A frame that came while no reply was waited for; false when the line is out of step.
    bool unaskedFrame(const Frame& frame);
    // One request and its reply: a short loop over the classes of the frames that come.
    Exchanged exchange(Request request);
    Exchanged beforeRequest();
    // How an exchange ends.
    static Exchanged failed(LineFailure outcome, std::string error);
    Exchanged timedOut(const Request& request, Clock::time_point sent);
    Exchanged refused(const Request& request, const Frame& frame);
    Exchanged spoiled(ReplyClass kind, const Request& request, Clock::time_point sent,
                      const Frame& frame);
    Exchanged damaged(const Request& request, const Frame& frame);
    Exchanged taken(const Request& request, Clock::time_point sent, Frame frame);
    Exchanged interrupted();
    void lateReplyTaken(const Frame& frame);
    // A TCP frame of an earlier transaction: a late reply of its unit, read by nobody.
    void staleTransaction(const Frame& frame);
    WriteReply writeExchange(const Request& request);

    // A TCP transaction sent: to which unit, when, and which request it was.
    struct Transaction {
        int slave = 0;
        Clock::time_point sent;
        RequestKey request;
    };

    Link link_;
    OwedReplies owed_;
    TurnaroundStats turnarounds_;
    LineCounts counts_;
    FrameClassifier classifier_;
    // The last reply taken: the same frame again is that reply sent twice.
    std::vector<std::uint8_t> lastReply_;
    bool outOfStep_ = false;
    // This round took a reply of a suspect shape: until when its own reply is watched for.
    std::optional<Clock::time_point> watchUntil_;
    std::uint16_t nextTransaction_ = 1;
    // The last transactions, by id, to tell a late reply's request and lateness.
    std::map<std::uint16_t, Transaction> transactionsSent_;
    std::map<int, long> replies_;
    std::vector<std::string> notices_;
    WriteReply lastWrite_;
    int exchanges_ = 0;
};

}  // namespace modbus
