#include "config/yaml_signal_map_reader.h"

#include <yaml-cpp/yaml.h>

#include "config/signal_map_file_text.h"

void ReadYamlSignalMap(const std::string& path, SignalMapSink& sink)
{
    // Parsed from memory: a file that cannot be read whole, or must not be (not a regular
    // file, too large), fails as YAML::LoadFile fails on a file it cannot open.
    const std::optional<std::string> text = SignalMapFileText(path);
    if (!text) {
        throw YAML::BadFile(path);
    }
    // Looked up through a const node so that a lookup never reshapes the document.
    const YAML::Node root = YAML::Load(*text);
    if (const YAML::Node ai = root["AI"]) {
        for (const auto& entry : ai) {
            sink.SetAiSignal(entry.first.as<std::string>(),
                             SplitSignalValue(entry.second.as<std::string>()));
        }
    } else {
        sink.SectionMissing("AI");
    }
    if (const YAML::Node alarm = root["ALARM"]) {
        for (const auto& entry : alarm) {
            sink.SetAlarmSignalId(entry.first.as<std::string>(),
                                  SplitSignalValue(entry.second.as<std::string>()).id);
        }
    } else {
        sink.SectionMissing("ALARM");
    }
}
