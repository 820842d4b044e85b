/*
 * Hands a finished round to the wrapped presenter first, then stamps it with the host's clock and
 * records it on the timeline as done, with the JSON data, or as failed.
 */
#include "tools/korva-host/polling/timeline_presenter.h"

#include <chrono>
#include <ctime>

#include "tools/korva-host/hosting/host_clock.h"

namespace korvahost {

void TimelinePresenter::roundEnded(int round, const standin::RoundOutcome& outcome)
{
    inner_.roundEnded(round, outcome);
    // The host's clock: the one --clock stopped, or the real one to the millisecond.
    std::time_t seconds = std::time(nullptr);
    int millisecond = 0;
    if (!fixedClock()) {
        const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::system_clock::now().time_since_epoch());
        // Both parts come from one clock reading, so they match: 5123 ms gives second 5,
        // millisecond 123.
        seconds = static_cast<std::time_t>(now.count() / 1000);
        millisecond = static_cast<int>(now.count() % 1000);
    }
    if (outcome.completed) {
        timeline_.roundDone(round, jsonData_, seconds, millisecond);
    } else {
        timeline_.roundFailed(round, seconds, millisecond);
    }
}

}  // namespace korvahost
