/*
 * Turns host calls, round outcomes and command results into timestamped lines for a person, and
 * counts them for a closing summary. Calls arrive through the observer methods, where events_
 * decides which of them are events; rounds and commands are reported by the owner through the
 * other methods. Nearly all text leaves through line, which first prints the waiting frames, so
 * that they stand above the line they led to. round_ labels both, so it must change only after the
 * earlier round's frames are shown. Quiet mode drops published blocks and readings, while events,
 * writes and failures are still printed.
 */
#include "tools/korva-host/log/readable_log.h"

#include <cmath>
#include <ctime>
#include <sstream>

#include <json/reader.h>

#include "device/control_codes.h"
#include "host/standin/host_call.h"
#include "tools/korva-host/polling/frame_tap.h"
#include "tools/korva-host/polling/write_read_back.h"
#include "tools/korva-host/text/hex_bytes.h"
#include "tools/korva-host/text/json_text.h"
#include "tools/korva-host/text/readable_text.h"

namespace korvahost {

namespace {

// Index and type must match how the call was recorded: a missing argument throws
// std::out_of_range, a different type std::bad_variant_access.
template <typename T>
const T& arg(const standin::HostCall& call, std::size_t index)
{
    return std::get<T>(call.args.at(index));
}

const char* statusText(int status)
{
    switch (status) {
        case korva_control::kWriteConfirmed:
            return "confirmed";
        case korva_control::kWriteFailed:
            return "failed";
        default:
            return "pending";
    }
}

// The data block starts with its little-endian 32-bit data id; the rest is the time of the
// round, which the line shows already.
std::string blockText(const std::string& hex)
{
    const auto bytes = bytesFromHex(hex);
    // Text that is not hex, or holds fewer than the four bytes of an id, is shown as it came.
    if (!bytes || bytes->size() < 4) {
        return hex;
    }
    const auto* b = reinterpret_cast<const unsigned char*>(bytes->data());
    // Read as unsigned so that bytes from 0x80 up do not turn negative, and the top byte is
    // widened before its shift so that it cannot reach an int's sign bit. "2a010000" gives 42 + (1
    // << 8) = 298.
    const unsigned long dataId =
        b[0] | b[1] << 8 | b[2] << 16 | static_cast<unsigned long>(b[3]) << 24;
    return "data id " + std::to_string(dataId);
}

}  // namespace

std::string localTimeText()
{
    return localTimeText(std::time(nullptr));
}

std::string localTimeText(std::time_t when)
{
    std::tm parts{};
    // localtime_r fills the caller's own struct, so logs in several threads do not share a result
    // as they would with localtime.
    localtime_r(&when, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

ReadableLog::ReadableLog(std::ostream& out, bool quiet) : out_(out), quiet_(quiet)
{
    standin::setHostObserver(this);
}

// Does not install itself as the host observer: the owner must pass the calls on, and the
// destructor leaves the installed observer alone.
ReadableLog::ReadableLog(std::ostream& out, std::string device, bool quiet, std::string line)
    : out_(out),
      device_(std::move(device)),
      line_(std::move(line)),
      installed_(false),
      quiet_(quiet)
{
}

ReadableLog::~ReadableLog()
{
    if (installed_) standin::setHostObserver(nullptr);
}

void ReadableLog::showFrames()
{
    // Without a frame source there is nothing to show, and line can call this unconditionally.
    if (frames_ == nullptr) return;
    for (const LineFrame& frame : frames_->take()) {
        out_ << frameTime(frame);
        if (!device_.empty()) out_ << " " << readableText(device_);
        if (!line_.empty()) out_ << " on " << readableText(line_);
        // Round 0 stands for output outside the rounds and is not shown.
        if (round_ > 0) out_ << " round " << round_ << ":";
        out_ << " " << frameText(frame) << std::endl;
    }
}

void ReadableLog::line(const std::string& text)
{
    showFrames();
    // The time text is made once a second, not once a line; the line goes out whole.
    const std::time_t now = std::time(nullptr);
    // The empty test covers the first line, before there is any text to reuse.
    if (now != lineTime_ || lineTimeText_.empty()) {
        lineTime_ = now;
        lineTimeText_ = localTimeText(now);
    }
    // A member reused between calls, so its room is kept. In round 3 a device named A1 gives "TIME
    // A1 round 3: TEXT".
    std::string& whole = lineText_;
    whole.assign(lineTimeText_);
    if (!device_.empty()) {
        whole.push_back(' ');
        appendReadableText(whole, device_);
    }
    if (round_ > 0) whole.append(" round ").append(std::to_string(round_)).push_back(':');
    whole.push_back(' ');
    appendReadableText(whole, text);
    whole.push_back('\n');
    out_.write(whole.data(), static_cast<std::streamsize>(whole.size()));
    // A round's lines go out together at its end, the others at once.
    if (!inRound_) out_.flush();
}

void ReadableLog::onHostCall(const standin::HostCall& call)
{
    // The order decides: a call that events_ recognises is handled as an event and does not reach
    // the write test below it. Calls that match nothing leave no line.
    if (standin::isCall(call, "SendSP")) {
        if (!quiet_) line("block published, " + blockText(arg<std::string>(call, 1)));
    } else if (const auto event = events_.read(call)) {
        happened(*event);
    } else if (standin::isCall(call, "modbus_write_register") ||
               standin::isCall(call, "modbus_write_registers")) {
        writeSent(call);
    }
}

void ReadableLog::onThresholdState(const SMDVDevice*, const standin::ThresholdState& state)
{
    // No event means nothing worth a line, so repeated calls need not repeat in the log.
    if (const auto event = events_.thresholdState(state)) happened(*event);
}

void ReadableLog::onAnalogReport(const SMDVDevice*, const std::string& signalId, float value)
{
    if (const auto event = events_.analogReport(signalId, value)) happened(*event);
}

void ReadableLog::happened(const RoundEvent& event)
{
    // Events from all three observer methods meet here, which keeps the summary's counts in step
    // with the lines printed.
    count(event);
    line(roundEventText(event));
}

// CheckThresholdBool(level, signal, alarm id, reading text, message, state, 1): every alarm level
// as the calls last handed it over, by "signal alarm id".
std::map<std::string, ReadableLog::AlarmLevel> ReadableLog::alarmLevels() const
{
    std::map<std::string, AlarmLevel> levels;
    for (const auto& [key, alarm] : events_.alarms()) {
        // emplace keeps the first entry if two alarms give the same "signal alarm id" text.
        levels.emplace(alarm.signal + " " + alarm.alarmId,
                       AlarmLevel{alarm.signal, alarm.alarmId, alarm.level, alarm.raised});
    }
    return levels;
}

void ReadableLog::count(const RoundEvent& event)
{
    switch (event.kind) {
        case RoundEvent::Kind::AlarmRaised:
            ++tally_.alarmsRaised;
            break;
        case RoundEvent::Kind::AlarmCleared:
            ++tally_.alarmsCleared;
            break;
        case RoundEvent::Kind::AnalogReport:
            ++tally_.analogReports;
            break;
        case RoundEvent::Kind::ReadFailed:  // counted from the round's outcome
            break;
    }
}

void ReadableLog::writeSent(const standin::HostCall& call)
{
    // Counted when the call is made, apart from the verdict that writeDone counts later, so the
    // sent figure need not equal the sum of the other three.
    ++tally_.writesSent;
    if (standin::isCall(call, "modbus_write_register")) {
        line("write sent: register " + std::to_string(arg<std::int64_t>(call, 0)) + " = " +
             std::to_string(arg<std::int64_t>(call, 1)));
        return;
    }
    std::string values;
    // The arguments of this call are first register, count and values: 100, 2 and [5,6] read "2
    // registers from 100 = 5,6".
    for (const auto value : arg<std::vector<std::int64_t>>(call, 2)) {
        values += (values.empty() ? "" : ",") + std::to_string(value);
    }
    line("write sent: " + std::to_string(arg<std::int64_t>(call, 1)) + " registers from " +
         std::to_string(arg<std::int64_t>(call, 0)) + " = " + values);
}

void ReadableLog::roundStarted(int round)
{
    // The frames so far belong to the round before (or to what came between the rounds).
    showFrames();
    round_ = round;
    // From here on line stops flushing, until roundEnded clears the flag.
    inRound_ = true;
}

void ReadableLog::roundEnded(int round, const standin::RoundOutcome& outcome)
{
    // The round's frames before what it came to, also when nothing more is printed (--quiet):
    // on a site's line the next device's round takes the frames that follow.
    showFrames();
    round_ = round;
    // Shown here, not with the next line printed: a quiet log may print none for many rounds,
    // and the frames would take the round of a later event.
    showFrames();
    // Taken in before the readings line is made below, so that line includes this round.
    readings_.round(outcome.readKeys, outcome.doubtful);
    timing_.roundEnded(outcome);
    // Replaced, not added to; a round without late replies leaves the earlier figures for the
    // summary.
    if (outcome.late.count > 0) late_ = outcome.late;
    if (outcome.completed) {
        ++tally_.roundsCompleted;
    } else {
        ++tally_.roundsNotCompleted;
        for (const auto& failure : outcome.failures) {
            line("read failed: " + failure);
        }
        if (!outcome.withheld.empty()) {
            std::string keys;
            for (const auto& key : outcome.withheld) keys += (keys.empty() ? "" : ", ") + key;
            line("readings withheld: " + keys + ": " + outcome.withheldWhy);
        }
        line("round not completed");
    }
    // Also printed after a round that was not completed, provided some reading key is known by
    // then.
    if (!quiet_ && jsonData_ != nullptr && !readings_.keys().empty()) {
        line(readingsLine(readings_, *jsonData_));
    }
    // Cleared after the round's last line, so that its lines share the one flush below. With
    // flushRounds_ off they stay in the stream until something else flushes it.
    inRound_ = false;
    if (flushRounds_) out_.flush();
}

void ReadableLog::writeDone(const IoctlOutcome& command, const WriteResult& result)
{
    // The checks go from the outside in: the command's own result, then whether a write went out,
    // then its verdict. The first two cases print a line but change no count here.
    if (command.result != 0) {
        line("write refused by the device (result " + std::to_string(command.result) + ")");
    } else if (!result.sent) {
        line("write not sent by the device");
    } else {
        switch (writeVerdict(result)) {
            case WriteVerdict::Confirmed:
                ++tally_.writesConfirmed;
                break;
            case WriteVerdict::NotConfirmed:
                ++tally_.writesNotConfirmed;
                break;
            case WriteVerdict::Failed:
                ++tally_.writesFailed;
                break;
        }
        line(writeText(result));
        if (result.readBack) line(readBackText(result));
    }
}

void ReadableLog::statusDone(const IoctlOutcome& command, int status)
{
    // The status is an int of four bytes; with another length none was handed back, and the value
    // in status means nothing.
    if (command.outLen != 4) {
        line("write status not given (result " + std::to_string(command.result) + ")");
        return;
    }
    line(std::string("write status: ") + statusText(status) + " (" + std::to_string(status) + ")");
}

void ReadableLog::jsonDone(const IoctlOutcome& command, const std::string& text)
{
    if (command.result != 0) {
        line("JSON data not given (result " + std::to_string(command.result) + ")");
        return;
    }
    // The device writes non-ASCII keys as \u escapes ("更新时间"); shown as they read.
    Json::Value data;
    Json::CharReaderBuilder builder;
    std::istringstream in(text);
    std::string problem;
    // Text that does not parse is printed as received, so the answer is still seen; the parser's
    // complaint is not shown.
    line("JSON data: " +
         (Json::parseFromStream(builder, in, &data, &problem) ? jsonText(data) : text));
}

void ReadableLog::printSummary()
{
    // The summary covers the whole run, so its lines carry no round number. Frames still waiting
    // are printed with the first of them, also without one.
    round_ = 0;
    if (timing_.planned()) {
        for (const std::string& text : timing_.lines()) {
            line("timing: " + text);
        }
    }
    line("summary: " + summary());
}

std::string ReadableLog::summary() const
{
    const RunTally& t = tally_;
    // Two completed rounds and one not completed read "3 rounds (2 completed, 1 not completed)";
    // the readings part follows only when some key is known.
    const int rounds = t.roundsCompleted + t.roundsNotCompleted;
    return std::to_string(rounds) + (rounds == 1 ? " round (" : " rounds (") +
           std::to_string(t.roundsCompleted) + " completed, " +
           std::to_string(t.roundsNotCompleted) + " not completed" +
           (readings_.keys().empty() ? ")" : "): " + readings_.summary()) +
           "; alarms: " + std::to_string(t.alarmsRaised) + " raised, " +
           std::to_string(t.alarmsCleared) +
           " cleared; analog reports: " + std::to_string(t.analogReports) +
           "; writes: " + std::to_string(t.writesSent) + " sent, " +
           std::to_string(t.writesConfirmed) + " confirmed, " +
           std::to_string(t.writesNotConfirmed) + " not confirmed, " +
           std::to_string(t.writesFailed) + " failed" + lateText();
}

// "; late replies: 12, the latest 452 ms after its request (timeoutMs 300; 910 would hold
// them)", for a device whose replies came after timeoutMs.
std::string ReadableLog::lateText() const
{
    // With no late replies the summary ends after the writes.
    if (late_.count == 0) return "";
    return "; late replies: " + std::to_string(late_.count) + ", the latest " +
           std::to_string(std::lround(late_.latestMs)) + " ms after its request (timeoutMs " +
           std::to_string(late_.timeoutMs) + "; " + std::to_string(late_.holdingMs) +
           " would hold them)";
}

}  // namespace korvahost
