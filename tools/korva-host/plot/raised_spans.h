#pragma once
// The stretches of rounds in which one threshold level's alarm is raised, gathered as the rounds
// come. A stretch that starts less than `joinBelow` rounds after the one before ended joins it:
// the drawing cannot tell them apart, so a level raised and cleared every other round of a long
// recording is a few stretches, not one per change. The stretches stay apart by at least
// joinBelow rounds, so there are never more of them than rounds / joinBelow.

#include <cstdint>
#include <vector>

namespace korvahost {

// Rounds are counted from 0 as they come (their ordinal); x is a round's place on the clock, in
// seconds after the first round's.
struct RaisedSpan {
    std::uint32_t fromOrdinal = 0;  // the round that raised the alarm
    std::uint32_t toOrdinal = 0;    // the round that cleared it; open: still raised
    float fromX = 0;
    float toX = 0;
    bool open = true;
};

class RaisedSpans {
public:
    // The level's state after the round `ordinal`, at x.
    void state(bool raised, std::uint32_t ordinal, float x, std::uint32_t joinBelow);
    // Joins the stretches closer than joinBelow rounds, after the columns widened.
    void rejoin(std::uint32_t joinBelow);

    bool raised() const { return raised_; }
    const std::vector<RaisedSpan>& spans() const { return spans_; }

private:
    std::vector<RaisedSpan> spans_;
    bool raised_ = false;
};

}  // namespace korvahost
