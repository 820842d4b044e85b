#pragma once
// A Modbus RTU line to one field device, through libmodbus: reads of register blocks and
// register writes whose reply is kept word for word, so the device object can judge it.
//
// Request and reply belong together. RTU frames carry no transaction number: a reply is told
// from another only by its slave, function and byte count (for a write, the echoed address).
// A request that timed out may still be answered, late; until that reply has come, or
// kOwedHorizon reply timeouts have passed, its shape is owed: owes() says so, and the polling
// sends no request whose reply would have that shape. A frame of an owed shape, whenever it
// comes, is taken as that late reply and read by nobody. A reply is taken only when it is of its
// request's shape and, on a line whose replies take their wire time, not sooner than request and
// reply can be carried. A complete frame that no request explains, found before a request or
// while waiting for a reply, puts the line out of step: the read says so, and the polling reads
// nothing more that round.
//
// Past its horizon a late reply is no longer owed, and may come just after a request of its
// shape, before that request's own reply: it would pass for it, and the own reply would then
// pass for the next request's of that shape, one step behind. So once a shape has passed its
// horizon unanswered, a round that took a reply of that shape ends in confirmInStep(): it waits
// for the own reply of the last one taken, a whole reply timeout for kPastHorizonWatch reply
// timeouts after the horizon, later as long as the device has lately taken to answer; any
// frame then means the round's replies may not be their requests'.
//
// One fault costs one recovery: after a damaged frame, or one from another slave, the line
// discards input until it has been quiet for kRecoveryQuietShare of the reply timeout (at
// least 3.5 characters); libmodbus's own error recovery is off. Between a reply and the next
// request the line waits the 3.5 characters RTU needs to end a frame, from the reply's end.
//
// When the serial device goes away (an I/O error, an unplugged USB adapter), the line closes it
// and tries to reopen it on later requests, at most once every reopenIntervalMs (a second
// unless set); takeNotices() says so once.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "modbus/modbus_settings.h"
#include "modbus/register_reads.h"

// libmodbus's own name for its context; declared here so this header needs not include it.
typedef struct _modbus modbus_t;  // NOLINT(bugprone-reserved-identifier)

namespace modbus {

struct LineOptions {
    std::string device;  // the serial device, e.g. /dev/ttyUSB0
    // A Modbus TCP gateway instead, "HOST:PORT": libmodbus's TCP back end, with the same reply
    // timeout, fault handling and owed replies; baud and parity are the gateway's own business.
    std::string tcp;
    int baud = 9600;
    char parity = 'N';
    int slave = 1;
    int timeoutMs = 500;          // for each reply
    int reopenIntervalMs = 1000;  // how often a lost serial device is tried again
    // Whether replies come no sooner than the line can carry them, so that a reply too early
    // for its request is known to be another's. True for a serial device; a pseudo-terminal
    // carries bytes at once unless its peer paces itself (the simulated device does).
    bool repliesTakeWireTime = false;
};

// Until when the reply of a timed-out request may still come, in reply timeouts.
constexpr int kOwedHorizon = 5;
// For how long after its horizon a late reply is looked for a whole reply timeout, in reply
// timeouts; after that, for as long as the device has lately taken to answer.
constexpr int kPastHorizonWatch = 100;
// How long the line must be quiet after a damaged frame, as a share of the reply timeout.
constexpr double kRecoveryQuietShare = 0.1;

// Whether the device at `path` (a symbolic link followed) is a pseudo-terminal's slave side.
bool isPseudoTerminal(const std::string& path);

// The line cannot be opened or set up; the message names the device and the reason.
class ModbusLineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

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

    // Opens and configures the serial device (8 data bits, 1 stop bit). Throws ModbusLineError,
    // also for a baud rate the line cannot be set to.
    explicit ModbusLine(const LineOptions& options);
    ~ModbusLine();
    ModbusLine(const ModbusLine&) = delete;
    ModbusLine& operator=(const ModbusLine&) = delete;

    const LineOptions& options() const { return options_; }
    // "serial device /dev/ttyUSB0" or "gateway 10.0.0.5:502", as messages name the line.
    std::string name() const;

    // The unit id the following requests go to: several devices share one line, each polled
    // in turn. What the line owes is kept per slave, so that a device that stops answering
    // holds back no request of another.
    void setSlave(int slave);

    // Reads `count` registers from `address` into `words`.
    ReadReply read(RegisterTable table, int address, int count, std::uint16_t* words);

    // Function 06 and function 16. The reply is also kept as lastWrite().
    WriteReply writeRegister(int address, int value);
    WriteReply writeRegisters(int address, int count, const std::uint16_t* values);
    const WriteReply& lastWrite() const { return lastWrite_; }
    // How many write exchanges have been tried on the line.
    int exchanges() const { return exchanges_; }

    // What happened to the serial device since the last call (lost, reopened), once each.
    std::vector<std::string> takeNotices();

    // The reply shapes of the current slave's timed-out reads that may still be answered.
    ReplyShapes owedShapes();
    bool owes(const ReplyShape& shape);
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

    // How long the device took to answer the last answered request: from the request's end on
    // the line to its reply's start (the time from sending the request to the reply's last byte,
    // less the time the line carries both), in milliseconds, never below zero. Unknown (empty)
    // where frames take no wire time (a pseudo-terminal not known to be paced, a gateway): what
    // the line carries would be an invented figure there.
    std::optional<double> lastTurnaroundMs() const { return lastTurnaroundMs_; }
    // From sending the last answered request to its reply's last byte, in milliseconds.
    double lastReplyMs() const { return lastReplyMs_; }
    // 3.5 characters at the line's rate and parity.
    Clock::duration frameGap() const { return frameGap_; }

private:
    // A reply the line still waits for: a read's function and byte count, or a write's
    // function and register address.
    struct Owed {
        int slave = 0;
        int function = 0;
        int byteCount = -1;
        int address = -1;
        Clock::time_point until;
    };
    // What one exchange expects back.
    struct Expected {
        int function = 0;
        int byteCount = -1;  // reads
        int address = -1;    // writes
        int replyLength = 0;
    };
    enum class Outcome { Answered, Exception, TimedOut, Damaged, OutOfStep, Gone };
    struct Exchanged {
        Outcome outcome = Outcome::TimedOut;
        std::string error;
        int exception = 0;
        std::vector<std::uint8_t> frame;
    };
    enum class FrameKind { Complete, OtherSlave, Damaged, Gone };
    struct Frame {
        FrameKind kind = FrameKind::Damaged;
        int error = 0;
        std::vector<std::uint8_t> bytes;
    };

    void open();
    // False while the device is lost and not yet back.
    bool usable();
    void lost(int error);
    // Input within `timeout`; false when the line stays quiet.
    bool inputWithin(Clock::duration timeout);
    // One frame, from input that has begun to arrive.
    Frame receiveFrame();
    // Whether a complete frame is the late reply of an owed request; if so it is owed no more.
    bool settlesOwed(const std::vector<std::uint8_t>& frame);
    // Whether a slave other than the current one owes a reply.
    bool othersOwe();
    // Reads what is pending before a request, until the line has been quiet for 3.5
    // characters since the last frame, and no sooner than `until`; false when a complete frame
    // no request explains came.
    bool settle(Clock::time_point until = Clock::time_point());
    // After a damaged frame: discards input until quiet.
    void recover();
    Exchanged exchange(const std::vector<std::uint8_t>& request, const Expected& expected);
    WriteReply writeExchange(const std::uint8_t* request, int length);
    void prune();

    LineOptions options_;
    modbus_t* context_ = nullptr;
    bool open_ = false;
    Clock::time_point lastOpenTry_;
    Clock::duration frameGap_;
    Clock::duration characterTime_;
    Clock::duration recoveryQuiet_;
    Clock::time_point lastInput_;
    std::vector<std::uint8_t> lastReply_;
    std::vector<Owed> owed_;
    // Slaves and read shapes whose late reply may come at any time, and when their horizon
    // passed.
    std::map<std::pair<int, ReplyShape>, Clock::time_point> pastHorizon_;
    std::vector<std::string> notices_;
    std::optional<double> lastTurnaroundMs_;
    double lastReplyMs_ = 0;
    // The last answered reads' turnarounds, and when the last one's request and reply could
    // have been carried: how long its own reply could still take, had the one taken been
    // another's.
    std::vector<Clock::duration> recentTurnarounds_;
    std::size_t nextTurnaround_ = 0;
    Clock::time_point lastAnsweredSent_;
    Clock::time_point lastCarriedBy_;
    // Whether the round took a reply of a shape past its horizon: lately, or long ago.
    enum class Unconfirmed { No, LongAgo, Lately };
    Unconfirmed unconfirmed_ = Unconfirmed::No;
    bool outOfStep_ = false;
    WriteReply lastWrite_;
    int exchanges_ = 0;
};

}  // namespace modbus
