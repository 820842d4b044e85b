/*
 * Gathers readings, reports and alarm states round by round into a bounded row of columns.
 * startRound() picks or opens the column and fixes the round's ordinal and clock place, the
 * round's values follow, and endRound() passes the level states to the stretches. When the row is
 * full, widen() halves it and doubles the rounds per column; each track's columns stay index for
 * index with columns_. The axis methods turn kept ordinals and clock places back into positions to
 * draw.
 */
#include "tools/korva-host/plot/timeline_columns.h"

#include <algorithm>
#include <limits>
#include <map>

namespace korvahost {

namespace {

// What one signal's share of one column takes: its readings, its report, and for each level
// the stretches it may hold (never more than one per two columns).
std::size_t bytesPerColumn(const SignalShape& shape, bool reports)
{
    return sizeof(ColumnReadings) + (reports ? sizeof(ReadingPoint) : 0) +
           shape.levels.size() * sizeof(RaisedSpan) / 2;
}

TimelineColumn mergedColumns(const TimelineColumn& before, const TimelineColumn& after)
{
    // The first ordinal and first round stay those of `before`, so the earlier column has to come
    // first.
    TimelineColumn both = before;
    both.rounds += after.rounds;
    both.lastRound = after.lastRound;
    return both;
}

}  // namespace

void TimelineColumns::setSignals(const std::vector<SignalShape>& shapes, bool reports)
{
    std::size_t bytes = 0;
    for (const SignalShape& shape : shapes) bytes += bytesPerColumn(shape, reports);
    const std::size_t fit = bytes == 0 ? kMostColumns : kBytesForColumns / bytes;
    // Clearing the lowest bit makes the limit even, 1001 becoming 1000, so that in a full row
    // every column has a partner to merge with.
    most_ = std::clamp(fit, kFewestColumns, kMostColumns) & ~static_cast<std::size_t>(1);
    while (columns_.size() > most_) widen();

    // The tracks are set aside by key only after the widening above, which has to merge them
    // together with columns_.
    std::map<std::string, SignalTrack> kept;
    for (SignalTrack& track : tracks_) kept.emplace(track.key, std::move(track));
    tracks_.clear();
    reports_ = reports;
    for (const SignalShape& shape : shapes) {
        SignalTrack track;
        const auto found = kept.find(shape.key);
        if (found != kept.end()) track = std::move(found->second);
        track.key = shape.key;
        // The room for every column at once: grown by doubling it would take up to twice that.
        track.columns.reserve(most_);
        // A new signal gets empty columns for the rounds already past, so that its indexes match
        // those of columns_.
        track.columns.resize(columns_.size());
        track.reports.reserve(reports ? most_ : 0);
        track.reports.resize(reports ? columns_.size() : 0);
        // The settings are given again: every level starts cleared, as InitSetting leaves it.
        std::vector<std::pair<std::string, RaisedSpans>> levels;
        for (const std::string& level : shape.levels) {
            auto old = std::find_if(track.levels.begin(), track.levels.end(),
                                    [&level](const auto& entry) { return entry.first == level; });
            // A level is found again by its name, not its position, and brings its earlier
            // stretches along.
            levels.emplace_back(level, old == track.levels.end() ? RaisedSpans() : old->second);
        }
        track.levels = std::move(levels);
        // A stretch still open from before closes at the next endRound(), unless its flag is set
        // again by then.
        track.raisedNow.assign(track.levels.size(), false);
        tracks_.push_back(std::move(track));
    }
}

void TimelineColumns::startRound(int round, std::optional<double> clockX)
{
    const auto ordinal = static_cast<std::uint32_t>(count_);
    if (clockX) {
        if (count_ == 0) x0_ = *clockX;
        // The first round has none before it, so the interval between the last two rounds is 0
        // there.
        beforeLastX_ = count_ == 0 ? *clockX : lastX_;
        lastX_ = *clockX;
    }
    // Without a time the axis is the rounds, where the clock place is not looked at.
    place_ = clockX ? static_cast<float>(*clockX - x0_) : 0;
    // A last column left short by widen() is filled up to the new width before another is opened.
    if (columns_.empty() || columns_.back().rounds == width_) {
        if (columns_.size() == most_) widen();
        columns_.push_back(TimelineColumn{ordinal, 0, round, round});
        for (SignalTrack& track : tracks_) {
            track.columns.emplace_back();
            if (reports_) track.reports.emplace_back();
        }
    }
    TimelineColumn& column = columns_.back();
    ++column.rounds;
    column.lastRound = round;
    // Counted before the round's values arrive, as point() and endRound() take the current ordinal
    // as count_ - 1.
    ++count_;
}

void TimelineColumns::reading(std::size_t track, float value)
{
    tracks_[track].columns.back().add(point(value));
}

void TimelineColumns::missing(std::size_t track)
{
    tracks_[track].columns.back().missing(point(std::numeric_limits<float>::quiet_NaN()));
}

void TimelineColumns::report(std::size_t track, float value)
{
    ReadingPoint& first = tracks_[track].reports.back();
    if (!first.given()) first = point(value);
}

void TimelineColumns::endRound()
{
    const auto ordinal = static_cast<std::uint32_t>(count_ - 1);
    for (SignalTrack& track : tracks_) {
        for (std::size_t level = 0; level < track.levels.size(); ++level) {
            track.levels[level].second.state(track.raisedNow[level], ordinal, place_, joinBelow());
        }
    }
}

// Each two neighbouring columns become one; a last column left alone stays as it is.
void TimelineColumns::widen()
{
    // Rounded up, so 5 columns become 3, the last of them unpaired.
    const std::size_t merged = (columns_.size() + 1) / 2;
    for (std::size_t c = 0; c < merged; ++c) {
        const std::size_t a = 2 * c;
        const bool pair = a + 1 < columns_.size();
        // Merging in place works because c is never beyond a: columns 2 and 3 are read before
        // anything is written to them.
        columns_[c] = pair ? mergedColumns(columns_[a], columns_[a + 1]) : columns_[a];
        for (SignalTrack& track : tracks_) {
            auto& readings = track.columns;
            readings[c] = pair ? ColumnReadings::merged(readings[a], readings[a + 1]) : readings[a];
            if (!reports_) continue;
            const ReadingPoint& first = track.reports[a];
            // The earlier column's report wins; the later one's is used only when the earlier has
            // none.
            track.reports[c] = first.given() || !pair ? first : track.reports[a + 1];
        }
    }
    columns_.resize(merged);
    for (SignalTrack& track : tracks_) {
        track.columns.resize(merged);
        track.reports.resize(reports_ ? merged : 0);
    }
    // Doubled before the stretches are rejoined, since joinBelow() reads it: going from width 4 to
    // 8 raises the joining distance from 8 to 16 rounds.
    width_ *= 2;
    for (SignalTrack& track : tracks_) {
        for (auto& level : track.levels) level.second.rejoin(joinBelow());
    }
}

double TimelineColumns::roundOf(std::uint32_t ordinal) const
{
    // Finds the first column starting after the ordinal; the one before it holds the round. With
    // columns starting at ordinals 0, 4 and 8, ordinal 6 falls in the second, 2 rounds past that
    // column's firstRound.
    const auto after = std::upper_bound(columns_.begin(), columns_.end(), ordinal,
                                        [](std::uint32_t wanted, const TimelineColumn& column) {
                                            return wanted < column.firstOrdinal;
                                        });
    if (after == columns_.begin()) return 0;
    const TimelineColumn& column = *(after - 1);
    return column.firstRound + static_cast<double>(ordinal - column.firstOrdinal);
}

double TimelineColumns::axisX(const ReadingPoint& point, std::size_t column, bool clock) const
{
    if (clock) return x0_ + static_cast<double>(point.x);
    // The caller names the column, so no search is needed, but the point's ordinal must not lie
    // before that column's first.
    const TimelineColumn& holder = columns_[column];
    return holder.firstRound + static_cast<double>(point.ordinal - holder.firstOrdinal);
}

// On the clock from the round that raised the alarm to the one that cleared it; by round each
// round's own width.
std::pair<double, double> TimelineColumns::spanOnAxis(const RaisedSpan& span, bool clock) const
{
    if (clock) {
        // An open stretch gets one more interval like the last: with the last two rounds at 50 and
        // 60 seconds it ends at 70.
        const double to = span.open ? lastX_ + (lastX_ - beforeLastX_) : x0_ + span.toX;
        return {x0_ + span.fromX, to};
    }
    const double last = columns_.empty() ? 0 : columns_.back().lastRound;
    // Raised at round 3 and cleared at 6, a stretch covers 2.5 to 5.5, which is rounds 3 to 5 at
    // full width.
    return {roundOf(span.fromOrdinal) - 0.5,
            span.open ? last + 0.5 : roundOf(span.toOrdinal) - 0.5};
}

}  // namespace korvahost
