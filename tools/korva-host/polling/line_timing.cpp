/*
 * Collects the times of a run's rounds and replies and words them as summary lines. roundEnded
 * adds to the samples round by round, with one Request per name, and lines reads them without
 * changing anything, so it can be called at any point between rounds.
 */
#include "tools/korva-host/polling/line_timing.h"

#include <algorithm>
#include <cstdio>

namespace korvahost {

namespace {

std::string ms(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ms", value);
    return text;
}

}  // namespace

void LineTiming::roundEnded(const standin::RoundOutcome& outcome)
{
    // A round that did not complete gives no round time, but the replies it got still count below.
    if (outcome.completed) {
        rounds_.add(outcome.elapsedMs);
    }
    for (const auto& answered : outcome.answered) {
        // New names go to the end, so the lines come out in the order the requests were first
        // answered.
        auto found =
            std::find_if(requests_.begin(), requests_.end(),
                         [&answered](const Request& r) { return r.name == answered.request; });
        if (found == requests_.end()) {
            requests_.push_back(Request{answered.request, {}, {}, true});
            found = requests_.end() - 1;
        }
        found->reply.add(answered.replyMs);
        if (answered.turnaroundMs) {
            found->turnaround.add(*answered.turnaroundMs);
        } else {
            // Never set back: one reply without a turnaround switches the whole request to its
            // reply times.
            found->measured = false;
        }
    }
}

std::vector<std::string> LineTiming::lines() const
{
    std::vector<std::string> lines;
    const std::string wire = "the plan's wire time is " + ms(wireMs_);
    if (rounds_.count() == 0) {
        lines.push_back("no round completed; " + wire);
    } else {
        lines.push_back(std::to_string(rounds_.count()) + " completed round" +
                        (rounds_.count() == 1 ? "" : "s") + " took " + ms(rounds_.median()) +
                        " median, " + ms(rounds_.worst()) + " worst; " + wire);
    }
    if (std::any_of(requests_.begin(), requests_.end(),
                    [](const Request& r) { return !r.measured; })) {
        lines.push_back(
            "the device's turnaround is not known: a pseudo-terminal carries frames at once, "
            "without the line's wire time");
    }
    for (const Request& request : requests_) {
        // reply holds a sample for each answer, so its count is complete even where turnaround has
        // gaps.
        const modbus::TimeSamples& t = request.measured ? request.turnaround : request.reply;
        lines.push_back(
            request.name + (request.measured ? ": the device answered " : ": the reply came ") +
            ms(t.median()) + " median, " + ms(t.worst()) + " worst after the request (" +
            std::to_string(t.count()) + (t.count() == 1 ? " reply)" : " replies)"));
    }
    return lines;
}

}  // namespace korvahost
