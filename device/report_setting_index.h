#pragma once
// Working mode 1: each AI entry's analog-report setting in the host's aoSettings_, found once a
// round for all entries by walking the host's map beside the entries in the order of their
// signal ids, instead of a descent of the map from its root for each entry. The map is the
// host's and may change between rounds (settings added, changed or removed, the map assigned
// anew), so the walk is made again at the start of every round; nothing of it is kept but the
// order of the entries' ids, checked every round against the ids as they are. A map much larger
// than the AI map is not walked: its entries are looked up one by one.

#include <algorithm>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "config/signal_map.h"
#include "host/smd_vdevice.h"

class ReportSettingIndex {
public:
    using Settings = std::map<std::string, SMDVDevice::BAOSetting>;

    // Walk the host's map when it holds at most this many settings per AI entry.
    static constexpr std::size_t kWalkShare = 8;

    // Finds the setting of each entry's signal id, in the AI map's order. Without a walk every
    // entry is left to be looked up (null).
    void resolve(const AiSignalMap& entries, Settings& settings)
    {
        found_.assign(entries.size(), nullptr);
        if (entries.empty() || settings.size() > kWalkShare * entries.size()) return;
        ids_.clear();
        for (const auto& entry : entries) ids_.push_back(&entry.second.first);
        OrderIds();
        auto setting = settings.begin();
        const auto end = settings.end();
        for (const std::size_t place : byId_) {
            const std::string& id = *ids_[place];
            while (setting != end && setting->first < id) ++setting;
            if (setting == end) break;
            if (setting->first == id) found_[place] = &setting->second;
        }
    }

    // The setting of the entry at this place of the AI map's order, or null: none under its
    // signal id when the map was walked, or the map was not walked.
    SMDVDevice::BAOSetting* settingAt(std::size_t place) const { return found_[place]; }

private:
    // The places of the entries in the order of their ids. The order of the round before holds
    // while the entries' ids are as they were; otherwise it is sorted again.
    void OrderIds()
    {
        const auto byValue = [this](std::size_t a, std::size_t b) { return *ids_[a] < *ids_[b]; };
        if (byId_.size() == ids_.size() && std::is_sorted(byId_.begin(), byId_.end(), byValue)) {
            return;
        }
        byId_.resize(ids_.size());
        for (std::size_t i = 0; i < byId_.size(); ++i) byId_[i] = i;
        std::sort(byId_.begin(), byId_.end(), byValue);
    }

    std::vector<const std::string*> ids_;  // each entry's signal id, in the AI map's order
    std::vector<std::size_t> byId_;
    std::vector<SMDVDevice::BAOSetting*> found_;
};
