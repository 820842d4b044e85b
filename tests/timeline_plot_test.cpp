// The alarm timeline of --plot and the report: on the clock when the rounds have times, by
// round otherwise, a gap where a reading is missing, axis ticks that stay few at any length,
// and long recordings kept in a bounded number of columns without losing a peak, a gap or an
// alarm. Rounds run through the loaded plug-in, as replay runs them.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/discarded_stdout.h"
#include "tests/support/test_cases.h"
#include "tools/korva-host/commands/replay/script_reader.h"
#include "tools/korva-host/hosting/hosted_device.h"
#include "tools/korva-host/plot/alarm_timeline.h"
#include "tools/korva-host/plot/axis_ticks.h"
#include "tools/korva-host/plot/panel_choice.h"
#include "tools/korva-host/plot/raised_spans.h"
#include "tools/korva-host/plot/timeline_plot.h"
#include "tools/korva-host/settings/settings_file.h"
#include "tools/korva-host/steps/readings_csv.h"
#include "tools/korva-host/steps/step_replay.h"
#include "tools/korva-host/suite/suite_file.h"
#include "tools/korva-host/suite/suite_run.h"

namespace {

using korvahost::AlarmTimeline;

// Local time is UTC here, so that clock times are the same numbers on every machine.
class Timeline : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("TZ", "UTC", 1);
        tzset();
    }

    // Replays the recording with the settings through the plug-in into timeline_.
    void replayCsv(const std::string& settingsPath, std::istream& csv)
    {
        const Json::Value settings = korvahost::readSettingsFile(settingsPath);
        korvahost::ReadingsCsv readings(csv, "readings.csv", settings, {});
        replay(readings);
    }
    void replayScript(const std::string& script)
    {
        std::istringstream in(script);
        korvahost::ScriptReader reader(in, "script.jsonl");
        replay(reader);
    }
    void replay(korvahost::StepSource& source)
    {
        testsupport::DiscardedStdout quiet;
        korvahost::ReplayViews views;
        views.timeline = &timeline_;
        korvahost::Replay(hosted_, source, views).run(source);
    }

    // The data file's blocks (one per panel), each a list of rows split into cells.
    using Rows = std::vector<std::vector<std::string>>;
    std::vector<Rows> dataBlocks() const
    {
        std::vector<Rows> blocks(1);
        std::istringstream data(korvahost::timelineData(timeline_));
        int blank = 0;
        for (std::string line; std::getline(data, line);) {
            if (line.empty()) {
                if (++blank == 2) blocks.emplace_back();
                continue;
            }
            blank = 0;
            std::istringstream cells(line);
            blocks.back().emplace_back();
            for (std::string cell; cells >> cell;) blocks.back().back().push_back(cell);
        }
        return blocks;
    }

    korvahost::HostedDevice hosted_{KORVA_F_PLUGIN_PATH};
    AlarmTimeline timeline_{nullptr};
};

const std::string kExampleSettings = std::string(KORVA_EXAMPLES_DIR) + "/mode5/settings.json";

// Working mode 5 settings of one signal t1 with the level Up (30, recovery 28), and its reading.
Json::Value oneSignal()
{
    Json::Value settings;
    settings["appSetting"]["b_mode"] = "5";
    Json::Value& member = settings["thresholdSetting"]["t"];
    member["SignalName"] = "t1";
    member["ID"] = "A";
    member["UpValue"] = "30";
    member["UpReconverValue"] = "28";
    member["UpAlarmLevel"] = "2";
    return settings;
}
Json::Value reading(double value)
{
    Json::Value data;
    data["t1"] = value;
    return data;
}

TEST_F(Timeline, RecordedTimesMakeAClockAxisWithAGapAtTheMissingReading)
{
    std::ifstream csv(std::string(KORVA_EXAMPLES_DIR) + "/mode5/readings.csv");
    replayCsv(kExampleSettings, csv);
    ASSERT_TRUE(timeline_.onTheClock());
    // A panel per signal in key order, a row per round (x, reading, report): 2024-03-05
    // 09:00:00 and a minute on.
    const auto blocks = dataBlocks();
    ASSERT_EQ(blocks.size(), 2u);
    const auto& hum1 = blocks[0];
    const auto& temp1 = blocks[1];
    ASSERT_EQ(hum1.size(), 26u);
    ASSERT_EQ(temp1.size(), 26u);
    EXPECT_EQ(hum1[0], (std::vector<std::string>{"1709629200", "41", "NaN"}));
    EXPECT_EQ(hum1[1][0], "1709629260");
    EXPECT_EQ(hum1[12], (std::vector<std::string>{"1709629920", "NaN", "NaN"}))
        << "hum1 has no reading in round 13";
    EXPECT_EQ(temp1[12], (std::vector<std::string>{"1709629920", "32", "NaN"}));
    EXPECT_EQ(hum1[13][1], "43.9");

    const std::string script = korvahost::timelineScript(timeline_, true);
    for (const char* part :
         {"set xdata time", "set format x '%H:%M' timedate",
          "set xlabel 'local time, 2024-03-05 09:00:00 to 2024-03-05 09:25:00'",
          "set ylabel 'temp1 (°C)'", "set ylabel 'hum1 (%)'",
          "'Up (level 2) ALMTEMP001 threshold 30'", "'Up2 (level 1) ALMTEMP002 recovery 33'",
          "'Low (level 3) alarm raised'"}) {
        EXPECT_NE(script.find(part), std::string::npos) << part << " in\n" << script;
    }
}

TEST_F(Timeline, RoundsWithoutTimesAreDrawnByRound)
{
    replayScript(
        R"({"init": {"appSetting": {"b_mode": 5}, "thresholdSetting": {"t": {"SignalName": "t1", "ID": "A", "UpValue": "30", "UpReconverValue": "28", "UpAlarmLevel": "2"}}}}
{"round": {"t1": 29}}
{"round": {"t1": 31}}
{"round": {"t1": null}}
{"round": {"t1": 27}}
)");
    EXPECT_FALSE(timeline_.onTheClock());
    const auto rows = dataBlocks().at(0);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[3], (std::vector<std::string>{"4", "27", "NaN"}));
    EXPECT_EQ(rows[2], (std::vector<std::string>{"3", "NaN", "NaN"}));
    const std::string script = korvahost::timelineScript(timeline_, false);
    EXPECT_EQ(script.find("xdata time"), std::string::npos);
    EXPECT_NE(script.find("set xlabel 'round'"), std::string::npos);
    EXPECT_NE(script.find("set ylabel 't1'"), std::string::npos);
}

// A clock stopped once gives every round the same time: nothing to spread on a clock axis.
TEST_F(Timeline, OneStoppedTimeForEveryRoundIsDrawnByRound)
{
    replayScript(R"({"clock": "2024-03-05 09:00:00"}
{"init": {"appSetting": {"b_mode": 5}, "thresholdSetting": {"t": {"SignalName": "t1", "ID": "A", "UpValue": "30", "UpReconverValue": "28", "UpAlarmLevel": "2"}}}}
{"round": {"t1": 29}}
{"round": {"t1": 31}}
)");
    EXPECT_FALSE(timeline_.onTheClock());
    EXPECT_EQ(dataBlocks().at(0).at(1)[0], "2");
    EXPECT_NE(korvahost::timelineScript(timeline_, false).find("working mode 5, 2 rounds'"),
              std::string::npos);
}

TEST_F(Timeline, ASingleRoundIsNamedSoInTheTitle)
{
    replayScript(
        R"({"init": {"appSetting": {"b_mode": 5}, "thresholdSetting": {"t": {"SignalName": "t1", "ID": "A", "UpValue": "30", "UpReconverValue": "28", "UpAlarmLevel": "2"}}}}
{"round": {"t1": 31}}
)");
    const std::string script = korvahost::timelineScript(timeline_, false);
    EXPECT_NE(script.find("title 'alarm timeline, working mode 5, 1 round'"), std::string::npos)
        << script;
}

// A polling run's clock has milliseconds: four rounds within two seconds are drawn apart, each
// at its own time, not stacked on the whole seconds.
TEST_F(Timeline, RoundsLessThanASecondApartAreDrawnApartOnTheClock)
{
    timeline_.settingsGiven(oneSignal(), hosted_.device());
    const std::time_t second = 1709629200;  // 2024-03-05 09:00:00 UTC
    const std::pair<std::time_t, int> times[] = {
        {second, 0}, {second, 275}, {second, 550}, {second + 1, 825}};
    for (int round = 1; round <= 4; ++round) {
        timeline_.roundDone(round, reading(25), times[round - 1].first, times[round - 1].second);
    }
    ASSERT_TRUE(timeline_.onTheClock());
    const auto rows = dataBlocks().at(0);
    std::vector<std::string> xs;
    for (const auto& row : rows) xs.push_back(row.at(0));
    EXPECT_EQ(xs, (std::vector<std::string>{"1709629200", "1709629200.275", "1709629200.55",
                                            "1709629201.825"}));

    AlarmTimeline withinASecond(nullptr);
    withinASecond.roundDone(1, Json::Value(), second, 100);
    withinASecond.roundDone(2, Json::Value(), second, 400);
    EXPECT_TRUE(withinASecond.onTheClock());
}

// test --plot: a test's rounds drawn on the clock of its start and interval, with the gap its
// "_" leaves, and the drawing said; a signal the test gives no reading of (in working mode 1
// without threshold lines either) is an empty panel that says so, not a failed drawing.
struct DrawnTest {
    const char* file;
    const char* name;
    std::vector<const char*> texts;
};

TEST(TestDrawn, OnTheClockOfItsStartAndInterval)
{
    const std::string folder = ::testing::TempDir() + "test_drawn";
    std::filesystem::create_directories(folder);
    const DrawnTest cases[] = {
        // 18 rounds a minute apart from 09:00; the sixth ("_") has no reading.
        {"mode5/alarms.test.yaml",
         "humidity",
         {"local time, 2024-03-05 09:00:00 to 2024-03-05 09:17:00", "09:15", "hum1 (%)",
          "no reading"}},
        {"mode1/reports.test.yaml",
         "temperature",
         {"local time, 2024-03-05 09:00:00 to 2024-03-05 09:05:00", "temp1 (°C)", "no reading"}},
    };
    for (const DrawnTest& drawn : cases) {
        SCOPED_TRACE(drawn.file);
        const std::string drawing = folder + "/" + drawn.name + ".svg";
        std::filesystem::remove(drawing);
        const korvahost::TestFile file = korvahost::readTestFile(
            std::string(KORVA_EXAMPLES_DIR) + "/" + drawn.file, {0, "korva_f"});
        const auto test = std::find_if(file.tests.begin(), file.tests.end(), [&](const auto& t) {
            return t.name.find(drawn.name) != std::string::npos;
        });
        ASSERT_NE(test, file.tests.end());
        const korvahost::TestOutcome outcome =
            korvahost::runTest(KORVA_F_PLUGIN_PATH, file, *test, drawing);
        EXPECT_TRUE(outcome.passed()) << outcome.error;
        EXPECT_EQ(outcome.plotError, "");
        EXPECT_EQ(outcome.drawn, "timeline drawn: " + drawing + "\n");
        std::ifstream in(drawing);
        std::ostringstream svg;
        svg << in.rdbuf();
        for (const char* text : drawn.texts) {
            EXPECT_NE(svg.str().find(text), std::string::npos) << text;
        }
    }
}

struct ClockSpan : testsupport::NamedCase {
    double seconds;
    const char* format;
};

const ClockSpan kClockSpans[] = {
    {"HalfAMinute", 30, "%H:%M:%S"},       {"TenMinutes", 600, "%H:%M"},
    {"SixHours", 6 * 3600.0, "%H:%M"},     {"TwoDays", 2 * 86400.0, "%m-%d %H:%M"},
    {"AMonth", 31 * 86400.0, "%Y-%m-%d"},  {"FiveMonths", 150 * 86400.0, "%Y-%m-%d"},
    {"TwentyYears", 7300 * 86400.0, "%Y"},
};

class ClockTicks : public ::testing::TestWithParam<ClockSpan> {};

TEST_P(ClockTicks, AreFewAtAStepTheirLabelsShow)
{
    const double from = 1709629200 + 17;  // an odd second
    const double to = from + GetParam().seconds;
    const korvahost::AxisTicks ticks = korvahost::timeTicks(from, to);
    EXPECT_EQ(ticks.format, GetParam().format);
    EXPECT_GE(ticks.first, from);
    EXPECT_LT(ticks.first, from + ticks.step);
    const int count = static_cast<int>((to - ticks.first) / ticks.step) + 1;
    EXPECT_LE(count, korvahost::kMaxTicks);
    EXPECT_GE(count, 2);
}

INSTANTIATE_TEST_SUITE_P(AxisTicks, ClockTicks, ::testing::ValuesIn(kClockSpans),
                         testsupport::CaseName());

TEST(AxisTicks, RoundTicksAreFewAtAnyCount)
{
    for (const int last : {1, 7, 26, 99, 1000, 200000, 1000000, 2000000000}) {
        const korvahost::AxisTicks ticks = korvahost::roundTicks(1, last);
        const int count = static_cast<int>((last - ticks.first) / ticks.step) + 1;
        EXPECT_LE(count, korvahost::kMaxTicks) << last << " rounds";
        EXPECT_GE(count, last >= 2 ? 2 : 1) << last << " rounds";
    }
}

// 12,000 rounds kept in at most kMostColumns columns: every low excursion is still its
// column's lowest point at its own round, every missing reading still breaks the line at its
// round, and every round with a raised alarm lies in a shaded stretch of its level.
TEST_F(Timeline, ALongRecordingIsKeptInBoundedColumnsWithEveryPeakGapAndAlarm)
{
    std::ostringstream csv;
    csv << "temp1,hum1\n";
    const int rounds = 12000;
    std::vector<int> lows;
    std::vector<int> highs;
    std::vector<int> gaps;
    for (int i = 1; i <= rounds; ++i) {
        // Around 26, above Up's 30 every 97 rounds, below Low's 5 every 500; no reading every
        // 500 rounds.
        const int value = i % 500 == 250 ? 0 : (i % 97 == 0 ? 31 : 25 + i % 3);
        if (i % 500 == 499) {
            gaps.push_back(i);
        } else if (value == 0) {
            lows.push_back(i);
        } else if (value == 31) {
            highs.push_back(i);
        }
        csv << (i % 500 == 499 ? std::string() : std::to_string(value)) << ",40\n";
    }
    std::istringstream in(csv.str());
    replayCsv(kExampleSettings, in);
    ASSERT_EQ(timeline_.roundCount(), static_cast<std::uint64_t>(rounds));
    const auto& columns = timeline_.columns().columns();
    EXPECT_LE(columns.size(), korvahost::TimelineColumns::kMostColumns);
    EXPECT_GE(columns.size(), korvahost::TimelineColumns::kMostColumns / 2);

    const auto temp1 = dataBlocks().at(1);
    EXPECT_LE(temp1.size(), 6 * columns.size());
    const auto hasRow = [&temp1](int round, const char* reading) {
        return std::any_of(temp1.begin(), temp1.end(), [&](const std::vector<std::string>& row) {
            return row[0] == std::to_string(round) && row[1] == reading;
        });
    };
    for (const int low : lows) EXPECT_TRUE(hasRow(low, "0")) << "round " << low;
    for (const int gap : gaps) EXPECT_TRUE(hasRow(gap, "NaN")) << "round " << gap;

    // temp1's levels: Up, Up2, Low.
    const auto shadedAt = [this](std::size_t level, int round) {
        for (const auto& [from, to] : korvahost::shadedSpans(timeline_, 1, level, false)) {
            if (from <= round && round <= to) return true;
        }
        return false;
    };
    for (const int high : highs) EXPECT_TRUE(shadedAt(0, high)) << "round " << high;
    for (const int low : lows) EXPECT_TRUE(shadedAt(2, low)) << "round " << low;
    EXPECT_FALSE(shadedAt(2, 100));
    EXPECT_EQ(timeline_.eventCount(), 2 * (highs.size() + lows.size()));
}

// What is kept is bounded by the columns, at 20,000 rounds as at 200,000, whatever the alarms
// do: at most kMostColumns columns, a raised stretch per two of them and six points per column.
TEST_F(Timeline, WhatIsKeptDoesNotGrowWithTheRounds)
{
    timeline_.settingsGiven(oneSignal(), hosted_.device());
    constexpr std::size_t kMost = korvahost::TimelineColumns::kMostColumns;
    int checked = 0;
    for (int round = 1; round <= 200000; ++round) {
        // Raised every third round, cleared in between: the densest alarm there is.
        const bool raised = round % 3 == 0;
        timeline_.onHostCall(
            standin::HostCall{"CheckThresholdBool",
                              {std::int64_t{2}, std::string("t1"), std::string("A001"),
                               std::string(raised ? "31" : "25"),
                               std::string(raised ? "above" : ""), raised, std::int64_t{1}}});
        timeline_.roundDone(round, reading(raised ? 31 : 25), std::nullopt);
        if (round != 20000 && round != 200000) continue;
        SCOPED_TRACE(round);
        ++checked;
        const korvahost::SignalTrack& track = timeline_.columns().tracks().at(0);
        EXPECT_LE(track.columns.size(), kMost);
        EXPECT_LE(track.levels.at(0).second.spans().size(), kMost / 2 + 1);
        EXPECT_LE(dataBlocks().at(0).size(), 6 * kMost);
    }
    EXPECT_EQ(checked, 2);
    EXPECT_EQ(timeline_.events().size(), AlarmTimeline::kEventsKept);
    EXPECT_EQ(timeline_.eventCount(), 2u * 66666);
    EXPECT_EQ(timeline_.events().front().round, 3);
    EXPECT_EQ(timeline_.events().front().reading, "31");
}

// Raised stretches join when the next starts less than joinBelow rounds after one ended.
struct SpanCase : testsupport::NamedCase {
    std::vector<bool> states;  // one per round
    std::uint32_t joinBelow;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> spans;  // [from, to), open: to 0
};

const SpanCase kSpanCases[] = {
    {"OneRoundRaised", {false, true, false}, 1, {{1, 2}}},
    {"StillRaisedAtTheEndIsOpen", {false, true, true}, 1, {{1, 0}}},
    {"ApartByTheJoiningGapStayApart", {true, false, false, true, false}, 2, {{0, 1}, {3, 4}}},
    {"CloserJoin", {true, false, true, false, false}, 2, {{0, 3}}},
    {"ACloserOneStillRaisedMakesTheJoinedOneOpen", {true, false, true}, 2, {{0, 0}}},
};

class RaisedStretches : public ::testing::TestWithParam<SpanCase> {};

TEST_P(RaisedStretches, JoinBelowTheirResolution)
{
    korvahost::RaisedSpans spans;
    for (std::uint32_t round = 0; round < GetParam().states.size(); ++round) {
        spans.state(GetParam().states[round], round, static_cast<float>(round),
                    GetParam().joinBelow);
    }
    std::vector<std::pair<std::uint32_t, std::uint32_t>> kept;
    for (const korvahost::RaisedSpan& span : spans.spans()) {
        kept.emplace_back(span.fromOrdinal, span.open ? 0 : span.toOrdinal);
        EXPECT_EQ(span.fromX, static_cast<float>(span.fromOrdinal));
    }
    EXPECT_EQ(kept, GetParam().spans);
}

INSTANTIATE_TEST_SUITE_P(Timeline, RaisedStretches, ::testing::ValuesIn(kSpanCases),
                         testsupport::CaseName());

TEST(RaisedStretchesWidened, JoinAgainAtTheWiderResolution)
{
    korvahost::RaisedSpans spans;
    const std::vector<bool> states = {true, false, false, true, false, false, false, true};
    for (std::uint32_t round = 0; round < states.size(); ++round) {
        spans.state(states[round], round, static_cast<float>(round), 1);
    }
    ASSERT_EQ(spans.spans().size(), 3u);
    spans.rejoin(3);
    ASSERT_EQ(spans.spans().size(), 2u);
    EXPECT_EQ(spans.spans()[0].toOrdinal, 4u);
    EXPECT_TRUE(spans.spans()[1].open);
}

// More signals than a drawing holds: those whose alarms changed most are drawn, and the
// drawing says so.
TEST_F(Timeline, ADrawingOfManySignalsHoldsThoseWhoseAlarmsChangedMost)
{
    Json::Value settings = oneSignal();
    Json::Value& members = settings["thresholdSetting"];
    const Json::Value member = members["t"];
    members.removeMember("t");
    const int signals = 20;
    for (int i = 0; i < signals; ++i) {
        Json::Value& one = members["m" + std::to_string(i)] = member;
        one["SignalName"] = "s" + std::to_string(100 + i);
        one["ID"] = "A" + std::to_string(100 + i);
    }
    timeline_.settingsGiven(settings, hosted_.device());
    // s100 to s103 never change; the others are raised and cleared.
    for (int round = 1; round <= 4; ++round) {
        for (int i = 4; i < signals; ++i) {
            timeline_.onHostCall(
                standin::HostCall{"CheckThresholdBool",
                                  {std::int64_t{2}, "s" + std::to_string(100 + i),
                                   "A" + std::to_string(100 + i) + "001", std::string("31"),
                                   std::string(""), round % 2 == 1, std::int64_t{1}}});
        }
        timeline_.roundDone(round, Json::Value(), std::nullopt);
    }
    std::vector<std::size_t> expected;
    for (std::size_t i = 4; i < signals; ++i) expected.push_back(i);
    EXPECT_EQ(korvahost::drawnTracks(timeline_), expected);
    EXPECT_EQ(dataBlocks().size(), korvahost::kMostPanels);
    const std::string script = korvahost::timelineScript(timeline_, true);
    EXPECT_NE(script.find(", the 16 of 20 signals whose alarms changed most'"), std::string::npos)
        << script;
    EXPECT_EQ(script.find("set title 's100'"), std::string::npos);
    EXPECT_NE(script.find("set title 's104'"), std::string::npos);
}

// A round without a time after rounds with one: the axis is the rounds, each at its number.
TEST_F(Timeline, ARoundWithoutATimePutsEveryRoundAtItsNumber)
{
    timeline_.settingsGiven(oneSignal(), hosted_.device());
    timeline_.roundDone(1, reading(25), 1709629200);
    timeline_.roundDone(2, reading(26), 1709629260);
    timeline_.roundDone(3, reading(27), std::nullopt);
    EXPECT_FALSE(timeline_.onTheClock());
    const auto rows = dataBlocks().at(0);
    std::vector<std::string> xs;
    for (const auto& row : rows) xs.push_back(row.at(0));
    EXPECT_EQ(xs, (std::vector<std::string>{"1", "2", "3"}));
}

// The shaded stretches of a timeline script: "set object N rect from X, graph 0 to Y" (X and
// Y quoted on the clock).
std::vector<std::pair<double, double>> shadedSpans(const std::string& script)
{
    std::vector<std::pair<double, double>> spans;
    std::istringstream lines(script);
    for (std::string line; std::getline(lines, line);) {
        const auto from = line.find(" rect from ");
        const auto to = line.find(", graph 0 to ");
        if (from == std::string::npos || to == std::string::npos) continue;
        auto number = [](std::string text) {
            text.erase(std::remove(text.begin(), text.end(), '\''), text.end());
            return std::stod(text);
        };
        const auto start = from + std::strlen(" rect from ");
        const auto stop = to + std::strlen(", graph 0 to ");
        spans.emplace_back(number(line.substr(start, to - start)),
                           number(line.substr(stop, line.find(',', stop) - stop)));
    }
    return spans;
}

// One raised round among 20,000 is still shaded a visible width, starting where it was raised;
// rounds raised close together are one shaded stretch, not stacked shadings that read darker.
class OneRaisedRound : public Timeline {
protected:
    void check(bool clock, const std::vector<int>& raisedRounds)
    {
        std::ostringstream csv;
        csv << (clock ? "time,temp1,hum1\n" : "temp1,hum1\n");
        const int rounds = 20000;
        const int raised = raisedRounds.front();  // the first reading above Up's 30
        for (int i = 1; i <= rounds; ++i) {
            if (clock) {
                // A minute a round from 2024-03-05 00:00:00 UTC.
                const std::time_t when = 1709596800 + 60 * static_cast<std::time_t>(i - 1);
                std::tm utc{};
                gmtime_r(&when, &utc);
                char text[32];
                std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &utc);
                csv << text << ",";
            }
            const bool above =
                std::find(raisedRounds.begin(), raisedRounds.end(), i) != raisedRounds.end();
            csv << (above ? "31" : "25") << ",40\n";
        }
        std::istringstream in(csv.str());
        replayCsv(kExampleSettings, in);
        ASSERT_EQ(timeline_.onTheClock(), clock);
        ASSERT_EQ(timeline_.eventCount(), 2 * raisedRounds.size())
            << "each reading above 30 raises and clears";
        const auto spans = shadedSpans(korvahost::timelineScript(timeline_, false));
        ASSERT_EQ(spans.size(), 1u);
        const double start = clock ? 1709596800 + 60.0 * (raised - 1) : raised - 0.5;
        const double axis = clock ? 60.0 * (rounds - 1) : rounds;
        EXPECT_EQ(spans[0].first, start);
        // A round's own width would be 1/20000 of the axis, far below a pixel.
        EXPECT_GE(spans[0].second - spans[0].first, axis / 300);
        EXPECT_LE(spans[0].second - spans[0].first, axis / 100);
    }
};

TEST_F(OneRaisedRound, IsShadedWideEnoughToSeeByRound)
{
    check(false, {12346});
}
TEST_F(OneRaisedRound, IsShadedWideEnoughToSeeOnTheClock)
{
    check(true, {12346});
}
TEST_F(OneRaisedRound, AndTwoMoreCloseByAreOneShadedStretch)
{
    check(true, {12346, 12348, 12351});
}

}  // namespace
