#include "config/yaml_signal_map_reader.h"

#include <yaml-cpp/yaml.h>

void ReadYamlSignalMap(const std::string& path, SignalMapStore& store)
{
    // Looked up through a const node so that a lookup never reshapes the document.
    const YAML::Node root = YAML::LoadFile(path);
    if (const YAML::Node ai = root["AI"]) {
        for (const auto& entry : ai) {
            store.SetAiSignal(entry.first.as<std::string>(),
                              SplitSignalValue(entry.second.as<std::string>()));
        }
    }
    if (const YAML::Node alarm = root["ALARM"]) {
        for (const auto& entry : alarm) {
            store.SetAlarmSignalId(entry.first.as<std::string>(),
                                   SplitSignalValue(entry.second.as<std::string>()).id);
        }
    }
}
