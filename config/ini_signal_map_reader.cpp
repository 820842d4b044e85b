#include "config/ini_signal_map_reader.h"

#include <locale>

#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/ptree.hpp>

namespace {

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
    boost::property_tree::read_ini(path, tree, std::locale());

    for (const auto& entry : Section(tree, "AI", sink)) {
        sink.SetAiSignal(entry.first, SplitSignalValue(entry.second.data()));
    }
    for (const auto& entry : Section(tree, "ALARM", sink)) {
        const std::string signalId = SplitSignalValue(entry.second.data()).id;
        sink.SetAlarmSignalId(entry.first, signalId);
        log << "alarmSignalIdMap_ " << entry.first << " : " << signalId << std::endl;
    }
}
