// The alarm timeline of --plot and the report: on the clock when the rounds have times, by
// round otherwise, a gap where a reading is missing, axis ticks that stay few at any length,
// and long recordings thinned without losing an alarm edge. Rounds run through the loaded
// plug-in, as replay runs them.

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
#include "tools/korva-host/plot/thinned_rounds.h"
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

    // The data file's rows, split into cells.
    std::vector<std::vector<std::string>> dataRows() const
    {
        std::vector<std::vector<std::string>> rows;
        std::istringstream data(korvahost::timelineData(timeline_));
        for (std::string line; std::getline(data, line);) {
            std::istringstream cells(line);
            rows.emplace_back();
            for (std::string cell; cells >> cell;) rows.back().push_back(cell);
        }
        return rows;
    }

    korvahost::HostedDevice hosted_{KORVA_F_PLUGIN_PATH};
    AlarmTimeline timeline_{nullptr};
};

const std::string kExampleSettings = std::string(KORVA_EXAMPLES_DIR) + "/mode5/settings.json";

TEST_F(Timeline, RecordedTimesMakeAClockAxisWithAGapAtTheMissingReading)
{
    std::ifstream csv(std::string(KORVA_EXAMPLES_DIR) + "/mode5/readings.csv");
    replayCsv(kExampleSettings, csv);
    ASSERT_TRUE(timeline_.onTheClock());
    const auto rows = dataRows();
    ASSERT_EQ(rows.size(), 26u);
    // 2024-03-05 09:00:00 and a minute on; columns: time, hum1 and its report, temp1 and its.
    EXPECT_EQ(rows[0][0], "1709629200");
    EXPECT_EQ(rows[1][0], "1709629260");
    EXPECT_EQ(rows[12][1], "NaN") << "hum1 has no reading in round 13";
    EXPECT_EQ(rows[12][3], "32");
    EXPECT_EQ(rows[13][1], "43.9");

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
    const auto rows = dataRows();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[3][0], "4");
    EXPECT_EQ(rows[2][1], "NaN");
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
    EXPECT_EQ(dataRows()[1][0], "2");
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
    const std::time_t second = 1709629200;  // 2024-03-05 09:00:00 UTC
    const std::pair<std::time_t, int> times[] = {
        {second, 0}, {second, 275}, {second, 550}, {second + 1, 825}};
    for (int round = 1; round <= 4; ++round) {
        timeline_.roundDone(round, Json::Value(), times[round - 1].first, times[round - 1].second);
    }
    ASSERT_TRUE(timeline_.onTheClock());
    std::vector<std::string> xs;
    for (const auto& row : dataRows()) xs.push_back(row.at(0));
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

// 3000 rounds drawn as 100: the peaks, every alarm edge and the start of every gap stay.
TEST_F(Timeline, ALongRecordingIsThinnedWithoutLosingAnAlarmEdge)
{
    std::ostringstream csv;
    csv << "temp1,hum1\n";
    for (int i = 0; i < 3000; ++i) {
        // Around the Up threshold (30, recovery 28) with a short excursion now and then, and a
        // missing reading every 500 rounds.
        const int value = i % 500 == 250 ? 0 : (i % 97 == 0 ? 31 : 25 + i % 3);
        csv << (i % 500 == 499 ? std::string() : std::to_string(value)) << ",40\n";
    }
    std::istringstream in(csv.str());
    replayCsv(kExampleSettings, in);
    const auto& rounds = timeline_.rounds();
    ASSERT_EQ(rounds.size(), 3000u);
    const auto drawn = korvahost::roundsToDraw(timeline_, 100);
    EXPECT_LT(drawn.size(), 1000u);
    std::vector<bool> isDrawn(rounds.size());
    for (const std::size_t i : drawn) isDrawn[i] = true;
    int edges = 0;
    for (std::size_t i = 1; i < rounds.size(); ++i) {
        const bool edge = *rounds[i].raised != *rounds[i - 1].raised || !rounds[i].events.empty();
        const bool gapStarts =
            rounds[i].readings.count("temp1") == 0 && rounds[i - 1].readings.count("temp1") == 1;
        if (edge) ++edges;
        if (edge || gapStarts) {
            EXPECT_TRUE(isDrawn[i]) << "round " << rounds[i].round;
        }
        // The low excursions: each one its slice's lowest reading.
        if (i % 500 == 250) {
            EXPECT_TRUE(isDrawn[i]) << "round " << rounds[i].round;
        }
    }
    EXPECT_GT(edges, 50);
    EXPECT_EQ(korvahost::roundsToDraw(timeline_, 4000).size(), 3000u);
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
        std::size_t events = 0;
        for (const auto& round : timeline_.rounds()) events += round.events.size();
        ASSERT_EQ(events, 2 * raisedRounds.size()) << "each reading above 30 raises and clears";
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
