// Working mode 1: which signal-map file the search will choose under the host's working
// directory, and what reading it will load, read through the plug-in's own search, readers
// and split rule.

#include <cctype>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>

#include <unistd.h>

#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/yaml.h>
#include <boost/property_tree/exceptions.hpp>

#include "config/settings_keys.h"
#include "config/signal_map_file_search.h"
#include "config/signal_map_file_text.h"
#include "config/signal_map_loading.h"
#include "tools/korva-host/io/bounded_input.h"
#include "tools/korva-host/settings_check/settings_check_parts.h"

namespace korvahost::check {

namespace {

// A candidate ("./ini/42.ini") as a path under the host's working directory.
std::string underWorkdir(const CheckContext& context, const std::string& candidate)
{
    return context.workdir + "/" + candidate.substr(2);
}

// Judges each entry as the plug-in's reader hands it over.
class SignalMapFile : public SignalMapSink {
public:
    SignalMapFile(Checker& checker, std::string name, bool ini)
        : checker_(checker), name_(std::move(name)), ini_(ini)
    {
    }

    void SetAiSignal(const std::string& key, const SignalIdAndName& signal) override
    {
        const std::string place = entryPlace("AI", key);
        checker_.signals().aiSignals[key] = {signal.id, signal.name};
        aiPlaces_[key] = place;
        checker_.note(place,
                      "reading \"" + key + "\": signal id \"" + signal.id + "\", name \"" +
                          signal.name + "\"",
                      Repeats::SignalMap);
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
        judgeTexts(place, {{"key", key}, {"signal id", signal.id}, {"signal name", signal.name}});
        repeated("AI", key, place);
    }

    void SetAlarmSignalId(const std::string& key, const std::string& signalId) override
    {
        const std::string place = entryPlace("ALARM", key);
        checker_.note(place, "alarm \"" + key + "\": signal id \"" + signalId + "\"",
                      Repeats::SignalMap);
        checker_.signals().alarmSignals[key] = signalId;
        judgeTexts(place, {{"key", key}, {"signal id", signalId}});
        repeated("ALARM", key, place);
    }

    void SectionMissing(const char* section) override
    {
        missingSection_ = section;
        if (!ini_ && missingSection_ == "AI") {
            checker_.warn(name_, "has no \"AI\" section: no reading is evaluated");
        }
    }

    const std::string& name() const { return name_; }
    // The section the INI reader failed on for want of it, or empty.
    const std::string& missingSection() const { return missingSection_; }
    // Where the entry of a key stands (the last one, when a key is given twice).
    const std::string& aiPlace(const std::string& key) const { return aiPlaces_.at(key); }

private:
    std::string entryPlace(const std::string& section, const std::string& key) const
    {
        return ini_ ? name_ + " [" + section + "] " + key : name_ + " " + section + "." + key;
    }

    void judgeTexts(const std::string& place,
                    std::initializer_list<std::pair<const char*, const std::string&>> texts)
    {
        for (const auto& [what, text] : texts) {
            if (const auto warning = textWarning(text)) {
                checker_.warn(place, std::string("the ") + what + " " + *warning);
            }
        }
    }

    // The INI reader refuses a key given twice; the YAML reader hands both over and the map
    // keeps the later.
    void repeated(const std::string& section, const std::string& key, const std::string& place)
    {
        if (!seen_[section].insert(key).second) {
            checker_.warn(place, "\"" + key + "\" is given twice in the " + section +
                                     " section: the plug-in keeps this value, the earlier one "
                                     "is lost");
        }
    }

    Checker& checker_;
    std::string name_;
    bool ini_;
    std::string missingSection_;
    std::map<std::string, std::string> aiPlaces_;
    std::map<std::string, std::set<std::string>> seen_;
};

std::string trimmed(const std::string& text)
{
    auto begin = text.begin();
    auto end = text.end();
    while (begin != end && std::isspace(static_cast<unsigned char>(*begin))) ++begin;
    while (end != begin && std::isspace(static_cast<unsigned char>(end[-1]))) --end;
    return std::string(begin, end);
}

// Whether the file has a "[name]" line, as the INI reader reads section lines. The file is read
// as the plug-in's readers read it, so a FIFO or a device there cannot stall check either.
bool hasSectionLine(const std::string& path, const std::string& name)
{
    const std::optional<std::string> text = SignalMapFileText(path);
    if (!text) return false;
    std::istringstream file(*text);
    for (std::string line; std::getline(file, line);) {
        line = trimmed(line);
        const auto end = line.find(']');
        if (!line.empty() && line[0] == '[' && end != std::string::npos &&
            trimmed(line.substr(1, end - 1)) == name) {
            return true;
        }
    }
    return false;
}

// What the INI reader makes of the first bytes: it does not know a byte-order mark.
void checkIniStart(const std::string& path, const SignalMapFile& file, Checker& checker)
{
    const std::optional<std::string> text = SignalMapFileText(path);
    if (text && text->compare(0, 3, "\xEF\xBB\xBF") == 0) {
        checker.warn(file.name(),
                     "begins with a UTF-8 byte-order mark, which the INI reader does not skip: "
                     "its three bytes are read as the start of the first line (a section header "
                     "there is then a line without '='); save the file without it");
    }
}

// The error of a missing INI section: "has no [ALARM] section", or, where the header is there,
// that the INI reader drops a section without entries.
void missingIniSection(const std::string& path, const SignalMapFile& file, Checker& checker)
{
    const std::string& section = file.missingSection();
    const std::string consequence =
        section == "AI" ? "nothing is loaded and " : "the AI entries are loaded, then ";
    const std::string what =
        hasSectionLine(path, section)
            ? "has an empty [" + section +
                  "] section, which the INI reader drops as if it were not there: "
            : "has no [" + section + "] section: ";
    checker.error(file.name(), what + consequence + kInitSettingThrows);
}

// Stops the walk of a YAML file at the start of its second document, before it is scanned.
class SecondDocument : public YAML::EventHandler {
public:
    struct Found {
        YAML::Mark mark;
    };
    void OnDocumentStart(const YAML::Mark& mark) override
    {
        if (++documents_ > 1) throw Found{mark};
    }
    void OnDocumentEnd() override {}
    void OnNull(const YAML::Mark&, YAML::anchor_t) override {}
    void OnAlias(const YAML::Mark&, YAML::anchor_t) override {}
    void OnScalar(const YAML::Mark&, const std::string&, YAML::anchor_t,
                  const std::string&) override
    {
    }
    void OnSequenceStart(const YAML::Mark&, const std::string&, YAML::anchor_t,
                         YAML::EmitterStyle::value) override
    {
    }
    void OnSequenceEnd() override {}
    void OnMapStart(const YAML::Mark&, const std::string&, YAML::anchor_t,
                    YAML::EmitterStyle::value) override
    {
    }
    void OnMapEnd() override {}

private:
    int documents_ = 0;
};

// What of a YAML file the plug-in's reader drops or misreads without a word, each an error at
// its place. The file has been read within the reader's bounds already.
// - A NUL byte: yaml-cpp takes it as a character of the text, so the line it stands on is not
//   read as it shows (at the start of an entry's line it makes a top-level key of the entry).
// - A second document: the reader takes the first one only.
// - A top-level key given twice: yaml-cpp keeps both, and the reader's lookup finds the first.
void droppedYamlParts(const std::string& path, const SignalMapFile& file, Checker& checker)
{
    const std::optional<std::string> text = SignalMapFileText(path);
    if (!text) return;
    const auto nul = text->find('\0');
    if (nul != std::string::npos) {
        checker.error(file.name() + " " + lineAndColumn(*text, nul),
                      "a NUL byte: yaml-cpp reads it as a character of the text, so the entries "
                      "around it are not read as the file shows them (one may be lost, or "
                      "named with the byte in its key)");
    }
    {
        std::istringstream in(*text);
        SecondDocument documents;
        try {
            YAML::Parser parser(in);
            while (parser.HandleNextDocument(documents)) {
            }
        } catch (const SecondDocument::Found& found) {
            checker.error(file.name() + " line " + std::to_string(found.mark.line + 1),
                          "a second YAML document: the plug-in reads the first one only, every "
                          "entry in this one is dropped");
        } catch (const YAML::Exception&) {
        }
    }
    YAML::Node root;
    try {
        root = YAML::Load(*text);
    } catch (const YAML::Exception&) {
        return;
    }
    if (!root.IsMap()) return;
    std::set<std::string> seen;
    for (const auto& entry : root) {
        if (!entry.first.IsScalar()) continue;
        const std::string key = entry.first.Scalar();
        if (!seen.insert(key).second) {
            checker.error(file.name() + " line " + std::to_string(entry.first.Mark().line + 1),
                          "\"" + key +
                              "\" is given twice at the top level: the plug-in reads the first "
                              "one only, every entry under this one is dropped");
        }
    }
}

// Reads the file with the plug-in's reader; false when InitSetting would throw.
bool readFile(const std::string& path, SignalMapFile& file, bool ini, Checker& checker)
{
    if (ini) {
        checkIniStart(path, file, checker);
    }
    std::ostream discarded(nullptr);  // the INI reader's log lines are the plug-in's to write
    try {
        ReadSignalMapFile(path, file, discarded);
    } catch (const boost::property_tree::ptree_error& e) {
        if (!file.missingSection().empty()) {
            missingIniSection(path, file, checker);
        } else {
            checker.error(file.name(), std::string(e.what()) + ": " + kInitSettingThrows);
        }
        return false;
    } catch (const YAML::Exception& e) {
        checker.error(file.name(), std::string(e.what()) + ": " + kInitSettingThrows);
        return false;
    }
    return true;
}

void unprovidedKeys(const SignalMapFile& file, Checker& checker)
{
    const EvaluatedSignals& signals = checker.signals();
    if (!signals.registersKnown) return;
    const std::set<std::string> keys(signals.registerKeys.begin(), signals.registerKeys.end());
    for (const auto& [key, ids] : signals.aiSignals) {
        if (keys.count(key) == 0) {
            checker.warn(file.aiPlace(key),
                         "no register of " + QuotedKey(settings_key::kModbusSetting) +
                             " provides the reading \"" + key + "\": it can never have a reading");
        }
    }
}

// Two AI entries with one signal id share one analog-report setting: each one's report moves
// the last reported value the other's deadbands are measured from.
void sharedSignalIds(const SignalMapFile& file, Checker& checker)
{
    std::map<std::string, std::string> firstWithId;
    for (const auto& [key, signal] : checker.signals().aiSignals) {
        const auto [first, inserted] = firstWithId.emplace(signal.first, key);
        if (!inserted) {
            checker.warn(file.aiPlace(key),
                         "shares signal id \"" + signal.first + "\" with the reading \"" +
                             first->second +
                             "\": their analog reports share one setting and interfere (each "
                             "report moves the value the other's deadbands start from)");
        }
    }
}

// The candidate the plug-in's search chooses under the working directory, with a note on it
// and on every later one that exists but is not read; empty, after an error, when none does.
std::string chosenCandidate(Checker& checker)
{
    const CheckContext& context = checker.context();
    const std::string place = "file search in " + context.workdir;
    const auto exists = [&](const std::string& candidate) {
        return access(underWorkdir(context, candidate).c_str(), F_OK) == 0;
    };
    int tried = 0;
    std::string chosen =
        SearchSignalMapFile(context.dataId, context.deviceType, [&](const std::string& candidate) {
            ++tried;
            return exists(candidate);
        });
    if (chosen.empty()) {
        checker.error(place,
                      "none of the eight candidates exists (./ini/ and ./ini/tarvel/ "
                      "hold no " +
                          std::to_string(context.dataId) + ".yaml, " +
                          std::to_string(context.dataId) + ".ini, " + context.deviceType +
                          ".yaml or " + context.deviceType +
                          ".ini): no signal map is loaded, nothing is evaluated; run korva-host "
                          "in the folder that holds the site's ini/, or name it with --workdir");
        return chosen;
    }
    checker.signals().signalMapFile = chosen.substr(2);
    checker.note(place, "chooses " + chosen + " (candidate " + std::to_string(tried) +
                            " of 8, for data id " + std::to_string(context.dataId) +
                            " and device type \"" + context.deviceType + "\")");
    const auto all = SignalMapFileCandidates(context.dataId, context.deviceType);
    for (auto later = all.begin() + tried; later != all.end(); ++later) {
        if (exists(*later)) {
            checker.note(place, *later + " exists too but is not read");
        }
    }
    return chosen;
}

}  // namespace

bool checkSignalMap(Checker& checker)
{
    const std::string chosen = chosenCandidate(checker);
    if (chosen.empty()) {
        return false;
    }
    const std::string path = underWorkdir(checker.context(), chosen);
    // Read as the plug-in reads it: YAML by its suffix, INI otherwise.
    const bool ini = chosen.compare(chosen.size() - 5, 5, ".yaml") != 0;
    SignalMapFile file(checker, chosen.substr(2), ini);
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored)) {
        checker.error(file.name(),
                      std::string("is a directory, chosen all the same: ") + kInitSettingThrows);
        return false;
    }
    if (!readFile(path, file, ini, checker)) {
        return false;
    }
    if (!ini) {
        droppedYamlParts(path, file, checker);
    }
    if (checker.signals().aiSignals.empty()) {
        checker.warn(file.name(), "loads no AI entry: no reading is evaluated");
    }
    unprovidedKeys(file, checker);
    sharedSignalIds(file, checker);
    return true;
}

}  // namespace korvahost::check
