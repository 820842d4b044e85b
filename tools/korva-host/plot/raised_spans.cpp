/*
 * Turns per-round alarm states into a list of stretches of which only the last can be open.
 * state() appends to that end or reopens it, and rejoin() compacts the list in place when the
 * joining distance has grown.
 */
#include "tools/korva-host/plot/raised_spans.h"

namespace korvahost {

void RaisedSpans::state(bool raised, std::uint32_t ordinal, float x, std::uint32_t joinBelow)
{
    if (raised == raised_) return;
    raised_ = raised;
    if (!raised) {
        RaisedSpan& span = spans_.back();
        span.toOrdinal = ordinal;
        span.toX = x;
        span.open = false;
        return;
    }
    // With joinBelow 4, a stretch cleared at 10 is reopened by a raise at 13, not at 14.
    if (!spans_.empty() && ordinal - spans_.back().toOrdinal < joinBelow) {
        spans_.back().open = true;
        return;
    }
    spans_.push_back(RaisedSpan{ordinal, ordinal, x, x, true});
}

void RaisedSpans::rejoin(std::uint32_t joinBelow)
{
    std::size_t kept = 0;
    for (std::size_t i = 1; i < spans_.size(); ++i) {
        RaisedSpan& before = spans_[kept];
        const RaisedSpan& next = spans_[i];
        if (next.fromOrdinal - before.toOrdinal < joinBelow) {
            before.toOrdinal = next.toOrdinal;
            before.toX = next.toX;
            before.open = next.open;
        } else {
            spans_[++kept] = next;
        }
    }
    if (!spans_.empty()) spans_.resize(kept + 1);
}

}  // namespace korvahost
