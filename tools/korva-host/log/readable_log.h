#pragma once
// run and replay without --trace, and the demo: one line per thing that happened, with the time
// and the round: the block published and the round's readings, each alarm raised or cleared
// (from the state changes the plug-in hands to CheckThresholdBool), each analog report, each
// write sent and how it went, each failed read. Nothing for what did not change. Quiet, only the
// events: alarms, reports, writes and line faults. It keeps the counts for the closing summary.

#include <cstdint>
#include <ctime>
#include <map>
#include <ostream>
#include <string>

#include "host/standin/host_observer.h"
#include "tools/korva-host/log/reading_summary.h"
#include "tools/korva-host/log/round_events.h"
#include "tools/korva-host/log/run_presenter.h"
#include "tools/korva-host/polling/line_timing.h"

namespace korvahost {

struct RunTally {
    int roundsCompleted = 0;
    int roundsNotCompleted = 0;
    int alarmsRaised = 0;
    int alarmsCleared = 0;
    int analogReports = 0;
    int writesSent = 0;
    int writesConfirmed = 0;
    int writesNotConfirmed = 0;  // no valid echo: the device may have applied them
    int writesFailed = 0;        // refused by the device
};

class ReadableLog : public standin::HostObserver, public RunPresenter {
public:
    // Installs itself as the host observer for its lifetime.
    explicit ReadableLog(std::ostream& out, bool quiet = false);
    // The log of one device of a site: each line names the device after the time, each frame of
    // --frames the device and its line (`line`). It is not installed: the site hands it the
    // device's host calls.
    ReadableLog(std::ostream& out, std::string device, bool quiet = false, std::string line = "");
    ~ReadableLog() override;
    ReadableLog(const ReadableLog&) = delete;
    ReadableLog& operator=(const ReadableLog&) = delete;

    void onHostCall(const standin::HostCall& call) override;
    void onThresholdState(const SMDVDevice* device, const standin::ThresholdState& state) override;
    // A threshold check makes no event.
    void onThresholdCheck(const SMDVDevice*, const std::string&, const std::string&, float,
                          int) override
    {
    }
    void onAnalogReport(const SMDVDevice* device, const std::string& signalId,
                        float value) override;

    void roundStarted(int round) override;
    void roundEnded(int round, const standin::RoundOutcome& outcome) override;
    bool judgesWrites() const override { return true; }
    void writeDone(const IoctlOutcome& command, const WriteResult& result) override;
    void statusDone(const IoctlOutcome& command, int status) override;
    void jsonDone(const IoctlOutcome& command, const std::string& text) override;
    // What the host has to say goes out at once, in a round or not.
    void note(const std::string& text) override
    {
        line(text);
        out_.flush();
    }
    void info(const std::string& text) override
    {
        if (!quiet_) line(text);
    }
    // Whether each round's lines go out at its end (a polling run, watched as it goes), or as
    // the output's buffer fills (a replay, where only the whole counts).
    void flushRounds(bool flush) { flushRounds_ = flush; }
    // The frames of an earlier tap are shown first.
    void framesFrom(FrameTap* tap) override
    {
        showFrames();
        frames_ = tap;
    }
    void readingsFrom(const Json::Value& jsonData, const std::vector<std::string>& keys) override
    {
        jsonData_ = &jsonData;
        readings_.expect(keys);
    }
    void wirePlanned(double ms) override { timing_.setWireMs(ms); }
    standin::HostObserver* hostObserver() override { return this; }

    // Every alarm level the plug-in has handed CheckThresholdBool, with its state now, by signal
    // and alarm id.
    struct AlarmLevel {
        std::string signal;
        std::string alarmId;
        std::int64_t level = 0;
        bool raised = false;
    };
    std::map<std::string, AlarmLevel> alarmLevels() const;

    const RunTally& tally() const { return tally_; }
    const ReadingCounts& readings() const { return readings_; }
    // "12 rounds (11 completed, 1 not completed): 10 with every entry read, ...; alarms: ..."
    std::string summary() const;
    // The summary as the log's last line, after what the line's timing was (when polled).
    void printSummary();

private:
    void line(const std::string& text);
    // The line's frames so far, each on a line of its own with its own time.
    void showFrames();
    void count(const RoundEvent& event);
    void happened(const RoundEvent& event);
    void writeSent(const standin::HostCall& call);
    std::string lateText() const;

    std::ostream& out_;
    std::string device_;
    std::string line_;
    bool installed_ = true;
    bool quiet_;
    FrameTap* frames_ = nullptr;
    const Json::Value* jsonData_ = nullptr;
    ReadingCounts readings_;
    int round_ = 0;
    bool inRound_ = false;  // between roundStarted and roundEnded
    bool flushRounds_ = true;
    RoundEventReader events_;
    RunTally tally_;
    LineTiming timing_;
    standin::LateReplies late_;
    std::time_t lineTime_ = 0;  // the time of the last line, and its text
    std::string lineTimeText_;
    std::string lineText_;  // the line being written, its room kept from line to line
};

// The local time as "YYYY-MM-DD HH:MM:SS", from the host's clock.
std::string localTimeText();
// The same for a given time.
std::string localTimeText(std::time_t when);

}  // namespace korvahost
