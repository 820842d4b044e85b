#include "config/yaml_signal_map_reader.h"

#include <yaml-cpp/yaml.h>

#include "config/signal_map_file_text.h"
#include "config/signal_map_limits.h"
#include "config/signal_map_yaml_bounds.h"

namespace {

// The text the reader stores, counted before each entry: past kMaxSignalMapEntryTextBytes the
// entry is refused at its key, so aliases cannot multiply the file in the maps.
class EntryTextBudget {
public:
    explicit EntryTextBudget(const std::string& path) : path_(path) {}

    void take(const YAML::Node& key, std::size_t bytes)
    {
        stored_ += bytes;
        if (stored_ > kMaxSignalMapEntryTextBytes) {
            throw YAML::ParserException(
                key.Mark(), path_ + ": its entries hold more than " +
                                std::to_string(kMaxSignalMapEntryTextBytes) +
                                " bytes of text, the most a signal-map file may give (an alias "
                                "repeats the whole text of its anchor at every use)");
        }
    }

private:
    const std::string& path_;
    std::size_t stored_ = 0;
};

}  // namespace

void ReadYamlSignalMap(const std::string& path, SignalMapSink& sink)
{
    // Parsed from memory: a file that cannot be read whole, or must not be (not a regular
    // file), fails as YAML::LoadFile fails on a file it cannot open.
    const SignalMapFileContent content = ReadSignalMapFileContent(path);
    switch (content.outcome) {
        case SignalMapFileContent::Outcome::kRead:
            break;
        case SignalMapFileContent::Outcome::kUnreadable:
            throw YAML::BadFile(path);
        case SignalMapFileContent::Outcome::kTooLarge:
            throw YAML::ParserException(YAML::Mark::null_mark(),
                                        path + ": " + SignalMapFileTooLargeMessage());
    }
    RefuseSignalMapYamlOverBounds(content.text, path);
    // Looked up through a const node so that a lookup never reshapes the document.
    const YAML::Node root = YAML::Load(content.text);
    EntryTextBudget budget(path);
    if (const YAML::Node ai = root["AI"]) {
        for (const auto& entry : ai) {
            const std::string key = entry.first.as<std::string>();
            const SignalIdAndName signal = SplitSignalValue(entry.second.as<std::string>());
            budget.take(entry.first, key.size() + signal.id.size() + signal.name.size());
            sink.SetAiSignal(key, signal);
        }
    } else {
        sink.SectionMissing("AI");
    }
    if (const YAML::Node alarm = root["ALARM"]) {
        for (const auto& entry : alarm) {
            const std::string key = entry.first.as<std::string>();
            const std::string id = SplitSignalValue(entry.second.as<std::string>()).id;
            budget.take(entry.first, key.size() + id.size());
            sink.SetAlarmSignalId(key, id);
        }
    } else {
        sink.SectionMissing("ALARM");
    }
}
