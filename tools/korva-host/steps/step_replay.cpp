/*
 * Drives one hosted device through a sequence of named steps and reports what came of each. run
 * pulls the steps from a source, and runStep finds the handler for the step's name. Handlers
 * refuse malformed arguments with a ScriptError, which ends the replay, while an exception from
 * the device becomes the step's result through failed. Results leave as JSON lines unless a
 * presenter is set, which then receives the rounds and the failures. The round count and the zone
 * of the last zoned clock step carry over from step to step.
 */
#include "tools/korva-host/steps/step_replay.h"

#include <iostream>
#include <limits>

#include "tools/korva-host/hosting/given_round.h"
#include "tools/korva-host/hosting/host_clock.h"
#include "tools/korva-host/hosting/host_state.h"
#include "tools/korva-host/hosting/ioctl_call.h"
#include "tools/korva-host/log/readable_log.h"
#include "tools/korva-host/plot/alarm_timeline.h"
#include "tools/korva-host/text/hex_bytes.h"
#include "tools/korva-host/text/json_text.h"

namespace korvahost {

namespace {

// Buffers beyond this are a mistake in the script, not a test of the device.
constexpr int kMaxBuffer = 1 << 20;

std::string resultMember(long long result)
{
    return ",\"result\":" + std::to_string(result);
}

}  // namespace

// Keeps references only, so hosted and source must outlive the Replay. reader_ serves to word
// errors; the steps themselves come from the argument of run, so messages name the right line only
// when both are the same source.
Replay::Replay(HostedDevice& hosted, const StepSource& source, ReplayViews views)
    : hosted_(hosted), device_(hosted.device()), reader_(source), views_(views)
{
}

// members is raw JSON text that brings its own leading comma: "init" with ,"result":0 prints
// {"step":"init","result":0}. With a presenter nothing is printed, yet a device call written in
// the members argument has still been made.
void Replay::printStep(const std::string& name, const std::string& members) const
{
    if (views_.presenter == nullptr) {
        hostOutput() << "{\"step\":" << jsonString(name) << members << "}" << std::endl;
    }
}

void Replay::run(StepSource& reader)
{
    // One step object serves the whole loop: RoundSteps::next takes the spent readings out of it
    // to reuse their room, which a fresh object per pass would lose.
    ScriptStep step;
    while (reader.next(step)) {
        runStep(step);
    }
}

void Replay::runStep(const ScriptStep& step)
{
    using Handler = void (Replay::*)(const ScriptStep&);
    static const std::pair<const char*, Handler> kSteps[] = {
        {"host", &Replay::host},          {"init", &Replay::init},
        {"readings", &Replay::readings},  {"round", &Replay::round},
        {"ioctl", &Replay::ioctl},        {"reply", &Replay::reply},
        {"get_value", &Replay::getValue}, {"cache", &Replay::cache},
        {"refresh", &Replay::refresh},    {"on_error", &Replay::onError},
        {"show", &Replay::show},          {"clock", &Replay::clock},
    };
    for (const auto& [name, handler] : kSteps) {
        if (step.name != name) {
            continue;
        }
        // What the device throws is the step's result; a malformed step ends the replay.
        try {
            (this->*handler)(step);
        } catch (const ScriptError&) {
            // ScriptError derives from std::runtime_error, so it must be caught ahead of
            // std::exception, or a malformed step would be reported as a device failure and the
            // replay would go on.
            throw;
        } catch (const std::exception& e) {
            failed(step, e.what());
        } catch (...) {
            failed(step, "unknown exception");
        }
        return;
    }
    throw reader_.error(step, "unknown step \"" + step.name + "\"");
}

// Recorded readings stand on their settings: settings the device refuses end the replay, as
// they end run. Any other failure is the step's result.
void Replay::failed(const ScriptStep& step, const std::string& what)
{
    if (views_.presenter == nullptr) {
        printStep(step.name, ",\"error\":" + jsonString(what));
    } else if (step.name == "init") {
        // Thrown from inside a catch block of runStep, so the sibling handlers there do not catch
        // it and it leaves run.
        throw std::runtime_error("settings: " + what);
    } else {
        views_.presenter->note(step.name + " failed: " + what);
    }
}

void Replay::requireObject(const ScriptStep& step) const
{
    if (!step.args.isObject()) {
        throw reader_.error(step, "\"" + step.name + "\" takes an object");
    }
}

void Replay::host(const ScriptStep& step)
{
    try {
        applyHostState(device_, step.args);
    } catch (const HostStateError& e) {
        throw reader_.error(step, e.what());
    }
}

void Replay::init(const ScriptStep& step)
{
    if (views_.timeline) views_.timeline->settingsGiven(step.args, device_);
    printStep("init", resultMember(device_.InitSetting(step.args)));
}

void Replay::readings(const ScriptStep& step)
{
    requireObject(step);
    mergeReadings(hosted_.jsonData(), step.args);
}

void Replay::round(const ScriptStep& step)
{
    requireObject(step);
    ++rounds_;
    if (views_.presenter) views_.presenter->roundStarted(rounds_);
    const standin::RoundOutcome outcome = completeRound(hosted_, step.args);
    if (views_.presenter) {
        views_.presenter->roundEnded(rounds_, outcome);
    } else if (outcome.completed) {
        printStep("round");
    } else {
        std::string failures;
        for (const auto& failure : outcome.failures) {
            failures += (failures.empty() ? "" : "; ") + failure;
        }
        printStep("round", ",\"error\":" + jsonString(failures));
    }
    if (views_.timeline) views_.timeline->roundDone(rounds_, hosted_.jsonData(), fixedClock());
}

void Replay::clock(const ScriptStep& step)
{
    if (!step.args.isString()) {
        throw reader_.error(step, "\"clock\" takes a local time \"YYYY-MM-DD HH:MM:SS\"");
    }
    const std::string text = step.args.asString();
    try {
        const std::optional<TimeZone> zone = zoneOfTime(text);
        if (!zone) {
            fixClock(localTimeFrom(text));
            return;
        }
        // Converted before the zone is switched: a text that is rejected here leaves both the zone
        // and the clock as they were.
        const std::time_t when = zonedTimeFrom(text, *zone);
        if (zone->tz != zone_) {
            // The old scope must go first: assigning straight away would build the new scope
            // before destroying the old one, whose restore would then undo the new zone.
            inZone_.reset();  // the zone before the replay's, restored
            inZone_ = std::make_unique<ZoneScope>(*zone);
            zone_ = zone->tz;
        }
        fixClock(when);
    } catch (const std::invalid_argument& e) {
        throw reader_.error(step, "\"clock\": \"" + text + "\" " + e.what());
    }
}

void Replay::ioctl(const ScriptStep& step)
{
    requireObject(step);
    const Json::Value& args = step.args;
    for (const auto& key : args.getMemberNames()) {
        // A misspelt member such as "outcap" would otherwise pass unnoticed and leave the capacity
        // at 0.
        if (key != "code" && key != "hex" && key != "text" && key != "inLen" && key != "outCap") {
            throw reader_.error(step, "\"ioctl\" has an unknown member \"" + key + "\"");
        }
    }
    auto intMember = [&](const char* key) -> std::optional<int> {
        if (!args.isMember(key)) {
            return std::nullopt;
        }
        if (!args[key].isInt()) {
            throw reader_.error(step, std::string("\"ioctl\" ") + key + " is not an integer");
        }
        return args[key].asInt();
    };
    IoctlRequest request;
    const auto code = intMember("code");
    if (!code) {
        throw reader_.error(step, "\"ioctl\" needs a code");
    }
    request.code = *code;
    request.inLen = intMember("inLen");
    request.outCap = intMember("outCap").value_or(0);
    // 1 << 20 is 1048576, so a length of 1048576 passes and 1048577 is refused. An absent inLen
    // counts as 0 here but stays unset in the request.
    if (request.outCap > kMaxBuffer || request.inLen.value_or(0) > kMaxBuffer) {
        throw reader_.error(step,
                            "\"ioctl\" inLen and outCap go up to " + std::to_string(kMaxBuffer));
    }
    if (args.isMember("hex") && args.isMember("text")) {
        throw reader_.error(step, "\"ioctl\" takes hex or text, not both");
    }
    if (args.isMember("hex")) {
        request.payload =
            args["hex"].isString() ? bytesFromHex(args["hex"].asString()) : std::nullopt;
        if (!request.payload) {
            throw reader_.error(step, "\"ioctl\" hex is not an even-length hex text");
        }
    } else if (args.isMember("text")) {
        if (!args["text"].isString()) {
            throw reader_.error(step, "\"ioctl\" text is not a text");
        }
        request.payload = args["text"].asString();
    }
    // Written directly rather than through printStep, so this line appears with a presenter too.
    hostOutput() << ioctlLine(callIoctl(device_, request)) << std::endl;
}

void Replay::reply(const ScriptStep& step)
{
    const Json::Value& words = step.args;
    if (!words.isArray() || words.size() > device_.respWords_.size()) {
        throw reader_.error(step, "\"reply\" takes an array of at most " +
                                      std::to_string(device_.respWords_.size()) + " words");
    }
    for (const auto& word : words) {
        // Every word is checked before respWords_ is touched, so a refused reply leaves the
        // device's words unchanged. isUInt comes first because asUInt throws on a negative number
        // or a text.
        if (!word.isUInt() || word.asUInt() > std::numeric_limits<std::uint16_t>::max()) {
            throw reader_.error(step, "\"reply\" words are integers from 0 to 65535");
        }
    }
    // Clears what a longer reply left: after four words, a reply of two would otherwise keep the
    // old third and fourth.
    device_.respWords_.fill(0);
    for (Json::ArrayIndex i = 0; i < words.size(); ++i) {
        device_.respWords_[i] = static_cast<std::uint16_t>(words[i].asUInt());
    }
    printStep("reply",
              resultMember(device_.process_payload(SPModbus::HOLDING_REGISTER, words.size())));
}

void Replay::getValue(const ScriptStep& step)
{
    requireObject(step);
    const Json::Value& args = step.args;
    // args is const, so looking up an absent key yields null and adds nothing; with both members
    // present, a size of 2 rules out any extra one.
    if (!args["id"].isUInt() || !args["name"].isString() || args.size() != 2) {
        throw reader_.error(step, "\"get_value\" takes {\"id\": unsigned, \"name\": text}");
    }
    const float value = device_.Get_Value(args["id"].asUInt(), args["name"].asString());
    printStep("get_value", ",\"value\":" + jsonFloat(value));
}

void Replay::cache(const ScriptStep& step)
{
    const auto bytes = step.args.isString() ? bytesFromHex(step.args.asString()) : std::nullopt;
    if (!bytes) {
        throw reader_.error(step, "\"cache\" takes an even-length hex text");
    }
    printStep("cache", resultMember(device_.LoadFromCache(*bytes)));
}

void Replay::refresh(const ScriptStep& step)
{
    requireObject(step);
    printStep("refresh", resultMember(device_.RefreshStatus()));
}

void Replay::onError(const ScriptStep& step)
{
    requireObject(step);
    printStep("on_error", resultMember(device_.on_error()));
}

void Replay::show(const ScriptStep& step)
{
    requireObject(step);
    // std::to_string would turn a bool into 1 or 0, so flag spells the JSON words.
    const auto flag = [](bool value) { return value ? "true" : "false"; };
    printStep("show", std::string(",\"dataValid\":") + flag(device_.dataValid_) +
                          ",\"alarmFlag\":" + flag(device_.alarmFlag_) +
                          ",\"roundMark\":" + std::to_string(device_.roundMark_) +
                          ",\"aoSettings\":" + aoSettingsText(device_.aoSettings_) +
                          ",\"jsonData\":" + jsonText(hosted_.jsonData()));
}

}  // namespace korvahost
