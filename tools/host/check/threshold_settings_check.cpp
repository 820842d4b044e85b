// "thresholdSetting" in working modes 5 and 3, member by member in the order the JSON library
// iterates them (ascending names), as the plug-in's passes read it.

#include <algorithm>
#include <cstdlib>
#include <set>

#include "host/standin/host_call.h"
#include "tools/host/check/settings_check_parts.h"

namespace korvahost::check {

namespace {

// One row per level. The three JSON keys belong together, since level() loads a level only when
// all of them are given. The code is appended to the member's ID to form the alarm's id, and upper
// picks the direction of the comparisons in describe().
struct LevelKeys {
    const char* level;
    const char* valueKey;
    const char* recoverKey;
    const char* levelKey;
    const char* code;
    bool upper;
};

// The order of the rows matters: levelIndex() returns a row's position, and store() sorts a
// signal's levels by it. The loop there counts to 4, so adding a row means changing that bound as
// well.
const LevelKeys kLevels[] = {
    {"Up", "UpValue", "UpReconverValue", "UpAlarmLevel", "001", true},
    {"Up2", "Up2Value", "Up2ReconverValue", "Up2AlarmLevel", "002", true},
    {"Low", "LowValue", "LowReconverValue", "LowAlarmLevel", "003", false},
    {"Low2", "Low2Value", "Low2ReconverValue", "Low2AlarmLevel", "004", false},
};

std::string number(float value)
{
    return standin::shortestFloatText(value);
}

// The thrown-out state: once InitSetting throws, nothing after it is loaded.
struct Thrown {};

// Loads the members into the checker's signals one at a time. Call member() for the members in the
// order they are read, since a later one replaces levels of an earlier one, and unprovided() after
// the last, because it goes through what the calls have stored. A Thrown leaving member() ends the
// pass.
class LevelPass {
public:
    LevelPass(Checker& checker) : checker_(checker) {}

    void member(const std::string& name, const Json::Value& member)
    {
        const std::string place = checker_.inSettings("thresholdSetting." + name);
        if (!member.isObject()) {
            checker_.warn(place, "is not an object: skipped");
            return;
        }
        // "ID" is read before "SignalName", and only when it is usable.
        const auto id = usableText(member, "ID", place);
        // A member without a usable ID or SignalName loads nothing and is not recorded in
        // membersOf_ either, so no later member is said to share its signal with it.
        if (!id) return;
        const auto signal = usableText(member, "SignalName", place);
        if (!signal) return;
        std::vector<std::string> given;
        for (const LevelKeys& keys : kLevels) {
            if (level(member, place, *id, *signal, name, keys)) {
                given.push_back(keys.level);
            }
        }
        // There is no return here: a member that loads no level still goes on to
        // sharedSignalName(), which then reports its levels as "none".
        if (given.empty()) {
            checker_.warn(place, "loads no level: \"" + *signal + "\" is not evaluated by it");
        }
        sharedSignalName(place, name, *signal, given);
    }

    // Signal names no register provides: their alarms can never be raised.
    void unprovided()
    {
        const EvaluatedSignals& signals = checker_.signals();
        // Without a known set of registers, each signal would look unprovided, so nothing is said.
        if (!signals.registersKnown) return;
        const std::set<std::string> keys(signals.registerKeys.begin(), signals.registerKeys.end());
        for (const auto& [signal, levels] : signals.thresholds) {
            if (keys.count(signal) == 0) {
                // store() adds a level to each list it creates, so back() has an element. It is
                // the last level in table order, not the last one read: with Up from member A and
                // Low from member B, the warning names B.
                checker_.warn(checker_.inSettings("thresholdSetting." + levels.back().member),
                              "SignalName \"" + signal +
                                  "\" is a reading no register of \"modbusSetting\" provides: "
                                  "its alarms can never be raised");
            }
        }
    }

private:
    // A key's text when present and not empty; a warning (skipped) or an error (throws).
    std::optional<std::string> usableText(const Json::Value& member, const char* key,
                                          const std::string& place)
    {
        // Looking up a missing key in a const Json::Value gives null, so an absent key and an
        // explicit null end in the same warning.
        const Json::Value& value = member[key];
        if (value.isNull()) {
            checker_.warn(place, std::string("has no \"") + key + "\": skipped");
            return std::nullopt;
        }
        const auto text = valueText(value);
        if (!text) {
            checker_.error(place + " " + key,
                           std::string("is an array or object: ") + kInitSettingThrows);
            // This unwinds through member() to the catch in checkThresholdLevels(), so no later
            // member is looked at. Levels stored before it stay in the checker's signals.
            throw Thrown{};
        }
        if (text->empty()) {
            checker_.warn(place, std::string("has an empty \"") + key + "\": skipped");
            return std::nullopt;
        }
        return text;
    }

    // One level of one member; true when it is loaded.
    bool level(const Json::Value& member, const std::string& memberPlace, const std::string& id,
               const std::string& signal, const std::string& name, const LevelKeys& keys)
    {
        const std::string place = memberPlace + " level " + keys.level;
        // The positions count below: texts[0] becomes the threshold, texts[1] the recovery value
        // and texts[2] the alarm level, the only one read as an integer.
        const char* all[] = {keys.valueKey, keys.recoverKey, keys.levelKey};
        std::string missing;
        int given = 0;
        for (const char* key : all) {
            if (member[key].isNull()) {
                // The quotes are put on here, so two missing keys of Up read "UpReconverValue",
                // "UpAlarmLevel" in the message.
                missing += (missing.empty() ? "\"" : ", \"") + std::string(key) + "\"";
            } else {
                ++given;
            }
        }
        // A level with none of its keys is simply not used and gets no warning; one with only some
        // of them is reported as incomplete.
        if (given == 0) return false;
        if (!missing.empty()) {
            checker_.warn(place, "skipped: " + missing + " missing");
            return false;
        }
        // All three values are turned into text before any is tested for being empty. An array
        // under the third key therefore throws even when the first one is an empty string, which
        // alone would only skip the level.
        std::string texts[3];
        for (int i = 0; i < 3; ++i) {
            const auto text = valueText(member[all[i]]);
            if (!text) {
                checker_.error(place + " " + all[i],
                               std::string("is an array or object: ") + kInitSettingThrows);
                throw Thrown{};
            }
            texts[i] = *text;
        }
        for (int i = 0; i < 3; ++i) {
            if (texts[i].empty()) {
                checker_.warn(place, std::string("skipped: \"") + all[i] + "\" is empty");
                return false;
            }
        }
        LevelSetting setting;
        setting.level = keys.level;
        setting.upper = keys.upper;
        // The parts are joined as text: ID "12" with level Up2 gives alarm id "12002".
        setting.alarmId = id + keys.code;
        // atof and atoi do not fail on text that is no number but return 0, so the level is loaded
        // all the same; the numberText() calls below are what tells the reader of the report.
        setting.threshold = static_cast<float>(std::atof(texts[0].c_str()));
        setting.recovery = static_cast<float>(std::atof(texts[1].c_str()));
        setting.alarmLevel = std::atoi(texts[2].c_str());
        setting.member = name;
        for (int i = 0; i < 3; ++i) {
            numberText(place + " " + all[i], texts[i], i == 2);
        }
        describe(place, setting);
        store(signal, setting);
        return true;
    }

    // Repeats the conversion level() made, so that the message shows the number really stored:
    // with integer set, "2.7" becomes 2, while the threshold and recovery values go through float.
    // It only reports and never stops the level from being loaded.
    void numberText(const std::string& place, const std::string& text, bool integer)
    {
        const std::string value = integer ? std::to_string(std::atoi(text.c_str()))
                                          : number(static_cast<float>(std::atof(text.c_str())));
        switch (numberFit(text, integer)) {
            case NumberFit::None:
                checker_.warn(place, "\"" + text + "\" is not a number: the plug-in uses 0");
                break;
            case NumberFit::Prefix:
                checker_.warn(place, "\"" + text + "\" is read as " + value +
                                         " (the plug-in ignores the rest)");
                break;
            case NumberFit::Whole:
                break;
        }
    }

    // Notes when the alarm is raised and cleared, then warns when the two ranges overlap. An upper
    // level with threshold 80 and recovery 85 is such a case: a reading of 82 is both >= 80 and <=
    // 85, so it meets both conditions. For a lower level the comparisons are mirrored.
    void describe(const std::string& place, const LevelSetting& s)
    {
        const char* raise = s.upper ? ">=" : "<=";
        const char* clear = s.upper ? "<=" : ">=";
        checker_.note(place, "alarm " + s.alarmId + " (level " + std::to_string(s.alarmLevel) +
                                 ") raised at " + raise + " " + number(s.threshold) +
                                 ", cleared at " + clear + " " + number(s.recovery));
        const bool wrongSide = s.upper ? s.recovery > s.threshold : s.recovery < s.threshold;
        if (wrongSide) {
            checker_.warn(place, "the recovery value " + number(s.recovery) + " lies " +
                                     (s.upper ? "above" : "below") + " the threshold " +
                                     number(s.threshold) +
                                     ": a reading between them raises and clears the alarm in "
                                     "turn, every round");
        }
    }

    void store(const std::string& signal, const LevelSetting& setting)
    {
        // The lookup creates an empty list for a signal seen for the first time; the push_back
        // below fills it in the same call.
        auto& levels = checker_.signals().thresholds[signal];
        for (auto& known : levels) {
            if (known.level == setting.level) {
                // A signal holds at most one setting per level name, and the last one read wins.
                // The whole entry is replaced, member name and alarm id included, and its place in
                // the order stays right because the level is the same.
                known = setting;
                return;
            }
        }
        levels.push_back(setting);
        // Members arrive in name order, not level order. If Low was stored first and Up comes
        // later, sorting puts Up in front again.
        std::stable_sort(levels.begin(), levels.end(), [](const auto& a, const auto& b) {
            return levelIndex(a.level) < levelIndex(b.level);
        });
    }

    static int levelIndex(const std::string& level)
    {
        for (int i = 0; i < 4; ++i) {
            if (level == kLevels[i].level) return i;
        }
        // A name outside the table ranks behind the four known levels.
        return 4;
    }

    // Tells which members feed the same signal. If A gives Up and Low and B then gives Up, the
    // warning on B says that its Up replaces A's, while A's Low stays. store() has already done
    // the replacing; this only describes it.
    void sharedSignalName(const std::string& place, const std::string& name,
                          const std::string& signal, const std::vector<std::string>& given)
    {
        auto& earlier = membersOf_[signal];
        if (!earlier.empty()) {
            std::string levels;
            for (const auto& level : given) levels += (levels.empty() ? "" : ", ") + level;
            checker_.warn(place, "shares SignalName \"" + signal + "\" with " + earlier +
                                     ", read before it: the levels it gives (" +
                                     (levels.empty() ? "none" : levels) +
                                     ") replace theirs, the others stay");
        }
        // The name is added after the warning is made, so a member is never listed as sharing with
        // itself. After A and B the entry reads "A, B", which is what a third member's warning
        // shows.
        earlier += (earlier.empty() ? "" : ", ") + name;
    }

    Checker& checker_;
    std::map<std::string, std::string> membersOf_;  // signal name to the members naming it
};

}  // namespace

// Checks the settings for working mode 5 and leaves the loaded levels in checker.signals(). A
// missing or non-object "thresholdSetting" is only a warning.
void checkThresholdLevels(const Json::Value& settings, Checker& checker)
{
    const std::string place = checker.inSettings("thresholdSetting");
    const Json::Value& thresholds = settings["thresholdSetting"];
    if (!thresholds.isObject()) {
        checker.warn(place, std::string(thresholds.isNull() ? "none" : "not an object") +
                                ": working mode 5 evaluates nothing");
        return;
    }
    LevelPass pass(checker);
    try {
        for (auto it = thresholds.begin(); it != thresholds.end(); ++it) {
            pass.member(it.name(), *it);
        }
    } catch (const Thrown&) {
        // The closing checks are left out here, because they would judge a table that was filled
        // only up to the throw.
        return;
    }
    // This does not return, but unprovided() then has no signal to go through and adds nothing.
    if (checker.signals().thresholds.empty()) {
        checker.warn(place, "no level is loaded: working mode 5 evaluates nothing");
    }
    pass.unprovided();
}

// Checks the pass that only logs who the members are: nothing is stored in checker.signals(). The
// first value that cannot be turned into text ends the check with an error, and the closing note
// is then not given.
void checkThresholdIdentities(const Json::Value& settings, Checker& checker)
{
    const Json::Value& thresholds = settings["thresholdSetting"];
    const std::string place = checker.inSettings("thresholdSetting");
    if (thresholds.isNull()) {
        checker.note(place, "none: the identity pass logs nothing but \"here 1\"");
        return;
    }
    // Members are looked up by name, which an array refuses.
    if (thresholds.isArray() && !thresholds.empty()) {
        // Only an array with elements is refused. An empty one passes on to the note below, which
        // counts 0 members.
        checker.error(place, std::string("is an array: ") + kInitSettingThrows);
        return;
    }
    for (auto it = thresholds.begin(); it != thresholds.end(); ++it) {
        if (!it->isObject()) continue;
        for (const char* key : {"SignalName", "NMAlarmID", "ID", "SignalNumber"}) {
            // A null or absent key is accepted here, unlike in LevelPass, where a missing ID or
            // SignalName skips the member with a warning.
            if (!(*it)[key].isNull() && !valueText((*it)[key])) {
                checker.error(place + "." + it.name() + " " + key,
                              std::string("is an array or object: ") + kInitSettingThrows);
                return;
            }
        }
    }
    checker.note(place, std::to_string(thresholds.size()) +
                            " members: their identities are logged, no level is loaded");
}

}  // namespace korvahost::check
