#include "config/ini_signal_map_reader.h"

#include <algorithm>
#include <cstddef>
#include <locale>
#include <sstream>

#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include "config/signal_map_file_text.h"
#include "config/signal_map_limits.h"

namespace {

// read_ini(path, tree, locale) from the file's text: the same errors, named by the path, with
// a file that cannot be read whole, or must not be (not a regular file), failing as one the
// reader cannot open. An INI file nests nothing (sections hold keys), so its size and its
// number of lines, which bounds its entries, are its only bounds.
void ReadIniFile(const std::string& path, boost::property_tree::ptree& tree)
{
    using boost::property_tree::ini_parser::ini_parser_error;
    const SignalMapFileContent content = ReadSignalMapFileContent(path);
    switch (content.outcome) {
        case SignalMapFileContent::Outcome::kRead:
            break;
        case SignalMapFileContent::Outcome::kUnreadable:
            throw ini_parser_error("cannot open file", path, 0);
        case SignalMapFileContent::Outcome::kTooLarge:
            throw ini_parser_error(SignalMapFileTooLargeMessage(), path, 0);
    }
    const std::size_t lines =
        static_cast<std::size_t>(std::count(content.text.begin(), content.text.end(), '\n') +
                                 (!content.text.empty() && content.text.back() != '\n' ? 1 : 0));
    if (lines > kMaxSignalMapIniLines) {
        throw ini_parser_error("more than " + std::to_string(kMaxSignalMapIniLines) +
                                   " lines, the most a signal-map file may hold",
                               path, kMaxSignalMapIniLines + 1);
    }
    std::istringstream stream(content.text);
    stream.imbue(std::locale());
    try {
        boost::property_tree::read_ini(stream, tree);
    } catch (const ini_parser_error& error) {
        throw ini_parser_error(error.message(), path, error.line());
    }
}

// The section, or the INI reader's error for a missing one, which the sink hears of first.
const boost::property_tree::ptree& Section(const boost::property_tree::ptree& tree,
                                           const char* name, SignalMapSink& sink)
{
    if (!tree.get_child_optional(name)) {
        sink.SectionMissing(name);
    }
    return tree.get_child(name);
}

}  // namespace

void ReadIniSignalMap(const std::string& path, SignalMapSink& sink, std::ostream& log)
{
    boost::property_tree::ptree tree;
    ReadIniFile(path, tree);

    for (const auto& entry : Section(tree, "AI", sink)) {
        sink.SetAiSignal(entry.first, SplitSignalValue(entry.second.data()));
    }
    for (const auto& entry : Section(tree, "ALARM", sink)) {
        const std::string signalId = SplitSignalValue(entry.second.data()).id;
        sink.SetAlarmSignalId(entry.first, signalId);
        log << "alarmSignalIdMap_ " << entry.first << " : " << signalId << std::endl;
    }
}
