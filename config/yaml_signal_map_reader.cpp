#include "config/yaml_signal_map_reader.h"

#include <fstream>
#include <iterator>

#include <yaml-cpp/yaml.h>

namespace {

// The whole text of the file, for the YAML library to parse from memory. YAML::LoadFile reads
// the file itself and leaks its read-ahead buffer when reading fails (a directory of that
// name): the stream's error leaves the library's constructor before the buffer is owned. Read
// here, the same error (std::ios_base::failure from the file buffer) leaves holding nothing; a
// file that cannot be opened fails as YAML::LoadFile does, with YAML::BadFile.
std::string FileText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw YAML::BadFile(path);
    }
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace

void ReadYamlSignalMap(const std::string& path, SignalMapSink& sink)
{
    // Looked up through a const node so that a lookup never reshapes the document.
    const YAML::Node root = YAML::Load(FileText(path));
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
