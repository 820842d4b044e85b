#include "config/ini_signal_map_reader.h"

#include <iostream>
#include <locale>

#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/ptree.hpp>

void ReadIniSignalMap(const std::string& path, SignalMapStore& store)
{
    boost::property_tree::ptree tree;
    boost::property_tree::read_ini(path, tree, std::locale());

    for (const auto& entry : tree.get_child("AI")) {
        store.SetAiSignal(entry.first, SplitSignalValue(entry.second.data()));
    }
    for (const auto& entry : tree.get_child("ALARM")) {
        const std::string signalId = SplitSignalValue(entry.second.data()).id;
        store.SetAlarmSignalId(entry.first, signalId);
        std::cout << "alarmSignalIdMap_ " << entry.first << " : " << signalId << std::endl;
    }
}
