#include "config/ini_signal_map_reader.h"

#include <locale>
#include <optional>
#include <sstream>

#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include "config/signal_map_file_text.h"

namespace {

// read_ini(path, tree, locale) from the file's text: the same errors, named by the path, with
// a file that cannot be read whole, or must not be (not a regular file, too large), failing as
// one the reader cannot open.
void ReadIniFile(const std::string& path, boost::property_tree::ptree& tree)
{
    using boost::property_tree::ini_parser::ini_parser_error;
    const std::optional<std::string> text = SignalMapFileText(path);
    if (!text) {
        throw ini_parser_error("cannot open file", path, 0);
    }
    std::istringstream stream(*text);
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
