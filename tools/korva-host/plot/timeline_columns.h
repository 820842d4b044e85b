#pragma once
// What the alarm timeline keeps of the rounds, as a drawing's columns: the rounds go into
// columns of equal count one after another, and when there are as many columns as may be kept,
// each two neighbours merge into one of twice the rounds. Per column and signal the readings
// are summed up (column_readings.h), per signal and threshold level the raised stretches are
// kept joined below a column's width (raised_spans.h), and in working mode 1 the first analog
// report of each column. So what is kept is bounded by the number of columns and of signals,
// however long the recording.
//
// Each point kept has its round's ordinal (rounds counted from 0 as they come), which places it
// on an axis of rounds, and its clock place as a float: local seconds after the first round's,
// to within 2^-24 of the span, which places it on the clock.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/korva-host/plot/column_readings.h"
#include "tools/korva-host/plot/raised_spans.h"

namespace korvahost {

// The rounds a column holds.
struct TimelineColumn {
    std::uint32_t firstOrdinal = 0;
    std::uint32_t rounds = 0;
    int firstRound = 0;  // the numbers of its first and last round
    int lastRound = 0;
};

// An evaluated signal as the columns keep it.
struct SignalTrack {
    std::string key;
    std::vector<ColumnReadings> columns;
    std::vector<ReadingPoint> reports;  // per column its first analog report; working mode 1
    // Per threshold level ("Up", ...) its raised stretches and its state as last handed over.
    std::vector<std::pair<std::string, RaisedSpans>> levels;
    std::vector<bool> raisedNow;
    std::uint64_t changes = 0;  // alarms raised and cleared, reports made
};

// What a signal needs kept: its key and its threshold levels' names.
struct SignalShape {
    std::string key;
    std::vector<std::string> levels;
};

class TimelineColumns {
public:
    // The most and the fewest columns kept, and the memory the columns of all signals may take:
    // with many signals fewer columns are kept, each of more rounds.
    static constexpr std::size_t kMostColumns = 1024;
    static constexpr std::size_t kFewestColumns = 64;
    static constexpr std::size_t kBytesForColumns = 48u << 20;

    // The signals kept from now on, each with its levels, and whether analog reports are kept.
    // A signal kept before keeps its columns; the others start with none read.
    void setSignals(const std::vector<SignalShape>& shapes, bool reports);

    // A new round, with its local clock time in seconds when it has one. The readings, reports
    // and level states that follow are this round's.
    void startRound(int round, std::optional<double> clockX);
    void reading(std::size_t track, float value);
    void missing(std::size_t track);
    void report(std::size_t track, float value);
    // Hands every track's level states to its stretches; call once the round is gathered.
    void endRound();

    std::vector<SignalTrack>& tracks() { return tracks_; }
    const std::vector<SignalTrack>& tracks() const { return tracks_; }
    const std::vector<TimelineColumn>& columns() const { return columns_; }
    std::uint64_t rounds() const { return count_; }
    std::size_t mostColumns() const { return most_; }

    // A point of column `column` on the drawn axis: local seconds when `clock`, else its round's
    // number.
    double axisX(const ReadingPoint& point, std::size_t column, bool clock) const;
    // The stretch of the axis a raised span covers (open spans to one interval past the last
    // round), before any widening for the eye.
    std::pair<double, double> spanOnAxis(const RaisedSpan& span, bool clock) const;
    // The first and last round's local clock seconds (0 without).
    double firstClockX() const { return x0_; }
    double lastClockX() const { return lastX_; }

private:
    void widen();
    std::uint32_t joinBelow() const { return 2 * width_; }
    double roundOf(std::uint32_t ordinal) const;
    ReadingPoint point(float value) const
    {
        return ReadingPoint{place_, value, static_cast<std::uint32_t>(count_ - 1)};
    }

    std::vector<TimelineColumn> columns_;
    std::vector<SignalTrack> tracks_;
    bool reports_ = false;
    std::size_t most_ = kMostColumns;
    std::uint32_t width_ = 1;  // rounds per full column
    std::uint64_t count_ = 0;
    double x0_ = 0;     // the first round's clock seconds
    double lastX_ = 0;  // the last round's, and the one before it
    double beforeLastX_ = 0;
    float place_ = 0;  // the clock place of the round under way
};

}  // namespace korvahost
