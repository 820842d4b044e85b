/*
 * Sorts an index list twice, by change count to cut it and then by index to restore the tracks'
 * own order.
 */
#include "tools/korva-host/plot/panel_choice.h"

#include <algorithm>
#include <numeric>

namespace korvahost {

std::vector<std::size_t> drawnTracks(const AlarmTimeline& timeline)
{
    const std::vector<SignalTrack>& tracks = timeline.columns().tracks();
    std::vector<std::size_t> drawn(tracks.size());
    std::iota(drawn.begin(), drawn.end(), 0);
    if (drawn.size() <= kMostPanels) return drawn;
    // The most changes first; among equals the key order.
    std::stable_sort(drawn.begin(), drawn.end(), [&tracks](std::size_t a, std::size_t b) {
        return tracks[a].changes > tracks[b].changes;
    });
    // With 20 tracks, the 4 that sorted last fall away here.
    drawn.resize(kMostPanels);
    std::sort(drawn.begin(), drawn.end());
    return drawn;
}

}  // namespace korvahost
