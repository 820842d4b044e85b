// Working mode 1: which signal-map file the search will choose under the host's working
// directory, and what reading it will load, with the libraries and the split rule the
// plug-in uses.

#include <unistd.h>

#include <filesystem>
#include <locale>
#include <map>
#include <set>

#include <yaml-cpp/yaml.h>
#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include "tools/host/check/settings_check_parts.h"

namespace korvahost::check {

namespace {

// The eight candidates in the order the plug-in tries them: "./ini/" before "./ini/tarvel/",
// the data id's name before the device type's, ".yaml" before ".ini".
std::vector<std::string> candidates(std::uint32_t dataId, const std::string& deviceType)
{
    const std::string idText = std::to_string(dataId);
    std::vector<std::string> paths;
    // The nesting sets the priority, outermost first. For data id 12 and device type "X" the list
    // starts ./ini/12.yaml, ./ini/12.ini, ./ini/X.yaml, ./ini/X.ini, and the same four names
    // follow under ./ini/tarvel/.
    for (const char* folder : {"./ini/", "./ini/tarvel/"}) {
        for (const std::string* name : {&idText, &deviceType}) {
            for (const char* suffix : {".yaml", ".ini"}) {
                paths.push_back(folder + *name + suffix);
            }
        }
    }
    return paths;
}

bool endsWith(const std::string& text, const std::string& suffix)
{
    // The length is compared first, since the unsigned subtraction would wrap for a text shorter
    // than the suffix.
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

struct SignalValue {
    std::string id;
    std::string name;
};

// Split at the first comma, nothing trimmed; without a comma the text is both.
SignalValue split(const std::string& text)
{
    // "a,b,c" gives id "a" and name "b,c"; "a, b" keeps the blank in the name; ",b" has an empty
    // id and "a," an empty name.
    const auto comma = text.find(',');
    if (comma == std::string::npos) return {text, text};
    return {text.substr(0, comma), text.substr(comma + 1)};
}

// Takes the entries from either reader, so YAML and INI files give the same findings. It keeps the
// checker by reference, so the checker must outlive it, and remembers where each AI key stood for
// findings made after the file is read.
class SignalMapFile {
public:
    SignalMapFile(Checker& checker, std::string name) : checker_(checker), name_(std::move(name)) {}

    void aiEntry(const std::string& place, const std::string& key, const std::string& value)
    {
        const SignalValue signal = split(value);
        // A repeated key overwrites the earlier signal, though each entry still gets its own note.
        checker_.signals().aiSignals[key] = {signal.id, signal.name};
        // Kept in step with aiSignals: aiPlace uses at(), which throws for a key that was never
        // entered here.
        aiPlaces_[key] = place;
        checker_.note(place, "reading \"" + key + "\": signal id \"" + signal.id + "\", name \"" +
                                 signal.name + "\"");
        // The empty id is tested first so that it gets one warning and not the short-id one as
        // well. Eight bytes still warn, nine do not.
        if (signal.id.empty()) {
            checker_.warn(place,
                          "empty signal id: the host's threshold check and the analog "
                          "reports get an empty id");
        } else if (signal.id.size() < 9) {
            checker_.warn(place, "signal id \"" + signal.id +
                                     "\" is shorter than nine characters: no derived id, the "
                                     "host's threshold check gets it unchanged");
        }
        if (signal.name.empty()) {
            checker_.warn(place, "empty signal name: the host's threshold check gets no name");
        }
    }

    void alarmEntry(const std::string& place, const std::string& key, const std::string& value)
    {
        // Alarm entries are only noted. They do not join the shared signals, so they are not
        // compared with the registers.
        checker_.note(place, "alarm \"" + key + "\": signal id \"" + split(value).id + "\"");
    }

    const std::string& name() const { return name_; }
    Checker& checker() { return checker_; }
    // Where the entry of a key stands (the last one, when a key is given twice).
    const std::string& aiPlace(const std::string& key) const { return aiPlaces_.at(key); }

private:
    Checker& checker_;
    std::string name_;
    std::map<std::string, std::string> aiPlaces_;
};

// False when InitSetting would throw.
bool readYaml(const std::string& path, SignalMapFile& file)
{
    Checker& checker = file.checker();
    // One handler covers the whole read: a file that cannot be loaded or parsed, and an entry
    // whose key or value is not a scalar, since as<std::string>() throws for those. Entries read
    // before the failure stay recorded.
    try {
        const YAML::Node root = YAML::LoadFile(path);
        const YAML::Node ai = root["AI"];
        // Unlike in an INI file, a missing section is no error here: "AI" gives a warning, and a
        // missing "ALARM" is passed over silently.
        if (!ai) {
            checker.warn(file.name(), "has no \"AI\" section: no reading is evaluated");
        } else {
            for (const auto& entry : ai) {
                const auto key = entry.first.as<std::string>();
                file.aiEntry(file.name() + " AI." + key, key, entry.second.as<std::string>());
            }
        }
        if (const YAML::Node alarm = root["ALARM"]) {
            for (const auto& entry : alarm) {
                const auto key = entry.first.as<std::string>();
                file.alarmEntry(file.name() + " ALARM." + key, key, entry.second.as<std::string>());
            }
        }
    } catch (const YAML::Exception& e) {
        checker.error(file.name(), std::string(e.what()) + ": " + kInitSettingThrows);
        return false;
    }
    return true;
}

bool readIni(const std::string& path, SignalMapFile& file)
{
    Checker& checker = file.checker();
    boost::property_tree::ptree tree;
    try {
        // The parser itself rejects a key repeated within a section, so such a file ends in the
        // handler below, whatever its entries say.
        boost::property_tree::read_ini(path, tree, std::locale());
    } catch (const boost::property_tree::ptree_error& e) {
        checker.error(file.name(), std::string(e.what()) + ": " + kInitSettingThrows);
        return false;
    }
    // Both sections are required in this format. They are looked up one after the other, so a file
    // without [ALARM] still has its AI entries noted before the error.
    const auto ai = tree.get_child_optional("AI");
    if (!ai) {
        checker.error(file.name(), std::string("has no [AI] section: nothing is loaded and ") +
                                       kInitSettingThrows);
        return false;
    }
    for (const auto& entry : *ai) {
        file.aiEntry(file.name() + " [AI] " + entry.first, entry.first, entry.second.data());
    }
    const auto alarm = tree.get_child_optional("ALARM");
    if (!alarm) {
        checker.error(file.name(), std::string("has no [ALARM] section: the AI entries are "
                                               "loaded, then ") +
                                       kInitSettingThrows);
        // False although the AI entries are recorded: the caller then stops before comparing them
        // with the registers.
        return false;
    }
    for (const auto& entry : *alarm) {
        file.alarmEntry(file.name() + " [ALARM] " + entry.first, entry.first, entry.second.data());
    }
    return true;
}

// Warns about each AI key of the map that no register provides. Keys must match exactly, so
// "Temp1" in the map is not served by a register called "temp1".
void unprovidedKeys(const SignalMapFile& file, Checker& checker)
{
    const EvaluatedSignals& signals = checker.signals();
    // Without a known register list every key would look unprovided, so nothing is compared.
    if (!signals.registersKnown) return;
    const std::set<std::string> keys(signals.registerKeys.begin(), signals.registerKeys.end());
    for (const auto& [key, ids] : signals.aiSignals) {
        if (keys.count(key) == 0) {
            checker.warn(file.aiPlace(key),
                         "no register of \"modbusSetting\" provides the reading \"" + key +
                             "\": it can never have a reading");
        }
    }
}

}  // namespace

// Repeats the plug-in's search, reads the one file it would choose, and then compares the keys
// loaded with the registers. A missing file, a directory or a failed read ends the check early,
// with an error finding.
void checkSignalMap(Checker& checker)
{
    const CheckContext& context = checker.context();
    const std::string place = "file search in " + context.workdir;
    std::string chosen;
    int tried = 0;
    for (const std::string& candidate : candidates(context.dataId, context.deviceType)) {
        // Counted before the existence test, so the number in the note is the place in the full
        // list: a first hit on ./ini/ with the device type and ".yaml" is candidate 3.
        ++tried;
        // Drops the leading "./": with the working directory "/w", "./ini/12.yaml" becomes
        // "/w/ini/12.yaml".
        const std::string path = context.workdir + "/" + candidate.substr(2);
        // F_OK asks only whether the name exists, so a directory or a file without read permission
        // is chosen too and hides the later candidates.
        if (access(path.c_str(), F_OK) != 0) continue;
        // The loop goes on after the first hit so that files left unread because of it are
        // reported.
        if (chosen.empty()) {
            chosen = candidate;
            checker.note(place, "chooses " + candidate + " (candidate " + std::to_string(tried) +
                                    " of 8, for data id " + std::to_string(context.dataId) +
                                    " and device type \"" + context.deviceType + "\")");
        } else {
            checker.note(place, candidate + " exists too but is not read");
        }
    }
    if (chosen.empty()) {
        checker.error(place,
                      "none of the eight candidates exists (./ini/ and ./ini/tarvel/ "
                      "hold no " +
                          std::to_string(context.dataId) + ".yaml, " +
                          std::to_string(context.dataId) + ".ini, " + context.deviceType +
                          ".yaml or " + context.deviceType +
                          ".ini): no signal map is loaded, nothing is evaluated");
        return;
    }
    const std::string path = context.workdir + "/" + chosen.substr(2);
    SignalMapFile file(checker, chosen.substr(2));
    // With an error code is_directory returns false instead of throwing, and the reader below then
    // reports the trouble.
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored)) {
        checker.error(file.name(),
                      std::string("is a directory, chosen all the same: ") + kInitSettingThrows);
        return;
    }
    // Every candidate ends in ".yaml" or ".ini", so whatever is not YAML is read as INI.
    const bool read = endsWith(chosen, ".yaml") ? readYaml(path, file) : readIni(path, file);
    if (!read) {
        return;
    }
    // Also catches a section that is there but empty. A YAML file without "AI" gets this warning
    // in addition to the one from readYaml.
    if (checker.signals().aiSignals.empty()) {
        checker.warn(file.name(), "loads no AI entry: no reading is evaluated");
    }
    // Comes last because it needs the complete map: for a repeated key the place reported is that
    // of the last entry.
    unprovidedKeys(file, checker);
}

}  // namespace korvahost::check
