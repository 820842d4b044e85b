#pragma once
// What the host must see of a device of the stress site (rounds_site.h) whose rounds complete
// while other threads use it: the evaluation calls of every round and the JSON read-outs. The
// expectations are worked out here from the readings and the settings alone.

#include <array>
#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <json/reader.h>
#include <json/value.h>

#include "host/smd_vdevice.h"
#include "host/standin/host_call.h"
#include "host/standin/report.h"
#include "tests/support/rounds_site.h"

namespace testsupport::stress {

using namespace testsupport::site;

class Oracle {
public:
    explicit Oracle(int mode) : mode_(mode)
    {
        for (std::size_t s = 0; s < kSignals.size(); ++s) {
            lastReported_[s] = 0.0f;
        }
    }

    // Checks one round's evaluation calls. `completedBefore` is the number of settings
    // applications completed when the round began, `startedAfter` the number started when it
    // ended. Returns what is wrong, or nothing.
    std::string checkRound(long round, const std::vector<standin::HostCall>& calls,
                           long completedBefore, long startedAfter)
    {
        return mode_ == 1 ? checkSignalMapRound(round, calls)
                          : checkLevelRound(round, calls, completedBefore, startedAfter);
    }

    // Checks one text of command 801: whole, compact JSON holding only the update time and
    // readings of the sequence. Safe on several threads at once.
    std::string checkJsonText(const std::string& text)
    {
        ++textsChecked_;
        if (text.empty() || text.back() != '\n' || text.find('\n') != text.size() - 1) {
            return "not one line: " + text;
        }
        Json::CharReaderBuilder builder;
        builder["strictRoot"] = false;
        Json::Value root;
        std::string errors;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors)) {
            return "no JSON (" + errors + "): " + text;
        }
        if (root.isNull()) {
            return std::string();  // before the first round
        }
        if (!root.isObject()) {
            return "no object: " + text;
        }
        for (const std::string& key : root.getMemberNames()) {
            const Json::Value& value = root[key];
            if (key == "更新时间") {
                if (!value.isString() || !isUpdateTime(value.asString())) {
                    return "bad update time: " + text;
                }
            } else if (key == "spare") {
                if (!value.isNull()) {
                    return "a reading where none was written: " + text;
                }
            } else if (!isSignalKey(key) || !value.isNumeric() || !isSequenceReading(value)) {
                return "unexpected member " + key + ": " + text;
            }
        }
        return std::string();
    }

    long textsChecked() const { return textsChecked_; }
    long roundsCheckedExactly() const { return roundsCheckedExactly_; }

private:
    struct LevelState {
        bool active = false;
        long completedBefore = 0;  // when the round of the last call began
    };

    // "2024-3-5 9:7:3": a whole time, not one torn between two rounds' stamps.
    static bool isUpdateTime(const std::string& text)
    {
        unsigned year, month, day, hour, minute, second;
        char more;
        return std::sscanf(text.c_str(), "%u-%u-%u %u:%u:%u%c", &year, &month, &day, &hour, &minute,
                           &second, &more) == 6 &&
               year >= 2000 && month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour < 24 &&
               minute < 60 && second < 60;
    }

    static bool isSignalKey(const std::string& key)
    {
        for (const Signal& signal : kSignals) {
            if (key == signal.key) {
                return true;
            }
        }
        return false;
    }

    static bool isSequenceReading(const Json::Value& value)
    {
        for (float reading : kReadings) {
            if (value.asFloat() == reading) {
                return true;
            }
        }
        return false;
    }

    static std::string described(const std::vector<standin::HostCall>& calls)
    {
        std::string text;
        for (const auto& call : calls) {
            text += "\n    " + standin::describe(call);
        }
        return text;
    }

    // Working mode 1: re-applied settings replace the AI entries in place, so every round
    // checks each reading and reports it exactly when it left the deadband of the last report.
    std::string checkSignalMapRound(long round, const std::vector<standin::HostCall>& calls)
    {
        std::vector<standin::HostCall> expected;
        for (std::size_t s = 0; s < kSignals.size(); ++s) {
            const Signal& signal = kSignals[s];
            const float reading = ReadingOf(s, round);
            expected.push_back({"CheckThreshold",
                                {standin::textArg(signal.derived), standin::textArg(signal.name),
                                 standin::floatArg(reading), standin::intArg(1)}});
            const float last = lastReported_[s];
            if (reading > last + signal.absDeadband || reading < last - signal.absDeadband) {
                lastReported_[s] = reading;
                expected.push_back(
                    {"CheckAOReport", {standin::textArg(signal.id), standin::floatArg(reading)}});
            }
        }
        if (described(calls) != described(expected)) {
            return "calls" + described(calls) + "\n  expected" + described(expected);
        }
        ++roundsCheckedExactly_;
        return std::string();
    }

    // Working mode 5: every level follows its hysteresis. Re-applied settings start each level
    // inactive again, so where an application may have come between a level's last call and
    // this one, the state may also be the one reached from inactive.
    std::string checkLevelRound(long round, const std::vector<standin::HostCall>& calls,
                                long completedBefore, long startedAfter)
    {
        const bool quiet = startedAfter == completedBefore;
        const std::size_t entries = kLevels.size() * kSignals.size();
        if (quiet && calls.size() != entries) {
            return "expected " + std::to_string(entries) + " calls:" + described(calls);
        }
        bool exact = quiet;
        std::size_t next = 0;  // calls come in level order, signal order within a level
        for (const auto& call : calls) {
            std::size_t entry = next;
            while (entry < entries && !isLevelCall(call, entry)) {
                ++entry;
            }
            if (entry == entries) {
                return "call out of order or unknown:" + described(calls);
            }
            next = entry + 1;

            const Level& level = kLevels[entry / kSignals.size()];
            const std::size_t s = entry % kSignals.size();
            const float reading = ReadingOf(s, round);
            LevelState& state = levels_[entry];
            const bool continued = NextState(state.active, level, reading);
            const bool restarted = NextState(false, level, reading);
            const bool noResetSince = startedAfter == state.completedBefore;
            const bool active = std::get<bool>(call.args[5]);
            if (active != continued && (noResetSince || active != restarted)) {
                return "state " + std::to_string(active) + " after " + NumberText(reading) +
                       " from " + std::to_string(state.active) + ":" + described(calls);
            }
            exact = exact && noResetSince;

            const std::string readingText = NumberText(reading);
            const standin::HostCall want{
                "CheckThresholdBool",
                {standin::intArg(level.alarmLevel), standin::textArg(kSignals[s].key),
                 standin::textArg(std::string(kSignals[s].alarmId) + level.code),
                 standin::textArg(readingText),
                 standin::textArg(active ? "当前值" + readingText +
                                               (level.upper ? "高于阈值:" : "低于阈值:") +
                                               NumberText(level.threshold)
                                         : std::string()),
                 standin::boolArg(active), standin::intArg(1)}};
            if (standin::describe(call) != standin::describe(want)) {
                return "call " + standin::describe(call) + ", expected " + standin::describe(want);
            }
            state.active = active;
            state.completedBefore = completedBefore;
        }
        if (exact) {
            ++roundsCheckedExactly_;
        }
        return std::string();
    }

    static bool isLevelCall(const standin::HostCall& call, std::size_t entry)
    {
        const Level& level = kLevels[entry / kSignals.size()];
        const Signal& signal = kSignals[entry % kSignals.size()];
        return call.name == "CheckThresholdBool" && call.args.size() == 7 &&
               std::get<std::string>(call.args[1]) == signal.key &&
               std::get<std::string>(call.args[2]) == std::string(signal.alarmId) + level.code;
    }

    static bool NextState(bool active, const Level& level, float reading)
    {
        if (!active) {
            return level.upper ? reading >= level.threshold : reading <= level.threshold;
        }
        return level.upper ? !(reading <= level.recoverValue) : !(reading >= level.recoverValue);
    }

    int mode_;
    std::array<float, kSignals.size()> lastReported_;
    std::array<LevelState, kLevels.size() * kSignals.size()> levels_{};
    std::atomic<long> textsChecked_{0};
    long roundsCheckedExactly_ = 0;
};

}  // namespace testsupport::stress
