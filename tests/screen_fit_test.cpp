// run --watch's screen cut to the terminal: widths of UTF-8 text in columns, and which lines go
// first when the screen is taller than the terminal.

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/test_cases.h"
#include "tools/korva-host/commands/run/screen_fit.h"

namespace {

using korvahost::ScreenBlock;
using korvahost::TerminalSize;

TEST(ScreenFit, CutsAtACharactersBoundaryCountingWideCharactersAsTwoColumns)
{
    struct Case {
        std::string text;
        std::size_t columns;
        std::string cut;
        std::size_t width;  // of the whole text
    };
    const std::vector<Case> cases = {
        {"temp1", 3, "tem", 5},
        {"temp1", 9, "temp1", 5},
        // A wide character that would take the last column and one more is left out whole.
        {"a温度", 2, "a", 5},
        {"a温度", 3, "a温", 5},
        {"温度传感器", 9, "温度传感", 10},
        // A combining mark stays with its letter.
        {"e\xcc\x81x", 1, "e\xcc\x81", 2},
        // A byte that starts no character is one column of its own.
        {"\xff\xfe", 1, "\xff", 2},
        {"a\xe6\xb8", 2, "a\xe6", 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(korvahost::cutToWidth(c.text, c.columns), c.cut) << c.text;
        EXPECT_EQ(korvahost::displayWidth(c.text), c.width) << c.text;
    }
    EXPECT_EQ(korvahost::padToWidth("温度", 6), "温度  ");
}

// Cut to the width and marked where it is cut, never right after a number, which could be one
// cut short: the example's threshold 30 is never "3", nor 50.5 "50".
struct MarkedCase : testsupport::NamedCase {
    std::string text;
    std::size_t columns;
    std::string shown;
};

class CutMarked : public ::testing::TestWithParam<MarkedCase> {};

TEST_P(CutMarked, NeverShowsANumberShortened)
{
    const MarkedCase& c = GetParam();
    const std::string shown = korvahost::cutMarked(c.text, c.columns);
    EXPECT_EQ(shown, c.shown);
    EXPECT_LE(korvahost::displayWidth(shown), c.columns);
}

INSTANTIATE_TEST_SUITE_P(
    ScreenFit, CutMarked,
    ::testing::Values(
        MarkedCase{{"AsItIsWhenItFits"}, "temp1  24.5 °C", 14, "temp1  24.5 °C"},
        MarkedCase{{"AWordCutAndMarked"}, "last events of the day", 10, "last even…"},
        MarkedCase{{"TheThresholdNotShownAsThree"}, "高于阈值:30", 10, "高于阈值:…"},
        MarkedCase{{"AFractionNotShownAsItsWholePart"},
                   "当前值50.5099983高于阈值:50.5",
                   27,
                   "当前值50.5099983高于阈值…"},
        MarkedCase{{"AWholeNumberBeforeTheMarkGoesToo"}, "当前值32高于阈值:30", 9, "当前值…"},
        MarkedCase{{"ATimeNotCutInside"}, "2024-03-05 09:07:03 polling", 15, "2024-03-05 …"},
        MarkedCase{{"AValueAfterItsKey"}, "  temp1  230.25", 14, "  temp1  …"},
        MarkedCase{{"NoRoomAtAll"}, "temp1", 0, ""}),
    testsupport::CaseName());

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

ScreenBlock fixed(std::vector<std::string> lines, int section = 0)
{
    ScreenBlock block;
    block.lines = std::move(lines);
    block.section = section;
    return block;
}

ScreenBlock list(ScreenBlock::Kind kind, const std::string& entry, std::size_t count,
                 int section = 0)
{
    ScreenBlock block;
    block.kind = kind;
    block.section = section;
    for (std::size_t i = 0; i < count; ++i) block.lines.push_back(entry + std::to_string(i));
    return block;
}

// A device's screen as run --watch draws one: readings, raised alarm levels above the line of
// the clear ones, the last events; in a site, its section `section` without blank lines.
std::vector<ScreenBlock> deviceScreen(std::size_t readings, int section = 0)
{
    ScreenBlock values = list(ScreenBlock::Readings, "r", readings, section);
    values.title = "readings";
    values.noun = "readings";
    ScreenBlock raised = list(ScreenBlock::Alarms, "a", 2, section);
    raised.noun = "raised alarm levels";
    ScreenBlock events = list(ScreenBlock::Events, "e", 4, section);
    events.title = "last events";
    events.noun = "earlier events";
    events.wholeNoun = "events";
    events.keepsLast = true;
    const bool own = section == 0;
    std::vector<ScreenBlock> blocks = {
        fixed(own ? std::vector<std::string>{"header", ""} : std::vector<std::string>{"header"},
              section),
        values,
        fixed(own ? std::vector<std::string>{"", "alarms"} : std::vector<std::string>{"alarms"},
              section),
        raised, fixed({"  3 levels clear"}, section)};
    if (own) blocks.push_back(fixed({""}));
    blocks.push_back(events);
    return blocks;
}

std::string notShown(int count, const std::string& noun)
{
    return "  (" + std::to_string(count) + " " + noun + " not shown: the terminal is too small)";
}

// The oldest events go first, then readings, raised alarm levels last; a list cut whole is its
// line of those not shown alone; every cut list ends with that line.
struct FitCase : testsupport::NamedCase {
    std::size_t rows;
    std::vector<std::string> lines;
};

class DeviceScreenFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(DeviceScreenFit, CutsTheOldestEventsThenReadingsThenRaisedAlarms)
{
    const auto screen = deviceScreen(5);
    const std::string text = korvahost::fittedScreen(screen, TerminalSize{GetParam().rows, 80});
    EXPECT_EQ(linesOf(text), GetParam().lines);
    // A line end after the last row would scroll the terminal.
    EXPECT_NE(text.back(), '\n');
}

const std::vector<std::string> kAlarms = {"", "alarms", "a0", "a1", "  3 levels clear", ""};

std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

INSTANTIATE_TEST_SUITE_P(
    ScreenFit, DeviceScreenFit,
    ::testing::Values(
        FitCase{{"Whole"},
                19,
                joined({{"header", "", "readings", "r0", "r1", "r2", "r3", "r4"},
                        kAlarms,
                        {"last events", "e0", "e1", "e2", "e3"}})},
        FitCase{{"TheOldestEventsFirst"},
                18,
                joined({{"header", "", "readings", "r0", "r1", "r2", "r3", "r4"},
                        kAlarms,
                        {"last events", notShown(2, "earlier events"), "e2", "e3"}})},
        FitCase{{"EveryEventThenReadings"},
                13,
                joined({{"header", "", "readings", "r0", "r1", notShown(3, "readings")},
                        kAlarms,
                        {notShown(4, "events")}})},
        FitCase{
            {"EveryReadingThenRaisedAlarms"},
            9,
            {"header", "", notShown(5, "readings"), "", "alarms",
             notShown(2, "raised alarm levels"), "  3 levels clear", "", notShown(4, "events")}},
        // Smaller than what always stays: its first rows.
        FitCase{{"SmallerThanWhatStays"}, 3, {"header", "", notShown(5, "readings")}}),
    testsupport::CaseName());

// A site's sections: its devices lose their readings evenly; when even their lists cut to one
// line each do not fit, the last devices go, a line saying how many; lines are cut to the width.
TEST(ScreenFit, ASitesDevicesShareTheRowsAndTheLastGoWhenTheyCannot)
{
    std::vector<ScreenBlock> site = {fixed({"site"})};
    for (int section = 1; section <= 3; ++section) {
        for (auto& block : deviceScreen(section == 1 ? 6 : 2, section)) site.push_back(block);
    }
    std::string wide;
    for (int i = 0; i < 16; ++i) wide += "温度";  // 64 columns
    site[2].lines[0] = wide;                      // device 1's first reading
    // In 28 rows: the events cut whole, then readings from the device that shows the most, till
    // each shows one.
    const auto shared = linesOf(korvahost::fittedScreen(site, TerminalSize{28, 60}));
    const std::vector<std::string> alarms = {"alarms", "a0", "a1", "  3 levels clear",
                                             notShown(4, "events")};
    const std::string oneReading = "  (1 reading not shown: the terminal is too small)";
    EXPECT_EQ(shared, joined({{"site", "header", "readings", wide.substr(0, 29 * 3) + "…",
                               notShown(5, "readings")},
                              alarms,
                              {"header", "readings", "r0", oneReading},
                              alarms,
                              {"header", "readings", "r0", oneReading},
                              alarms}));
    // Each device's least is 7 rows: in 16, the site's title and two devices, and the line
    // saying the third is not shown.
    const auto two = linesOf(korvahost::fittedScreen(site, TerminalSize{16, 80}));
    EXPECT_EQ(two.size(), 16U);
    EXPECT_EQ(two.back(), "  (1 device not shown: the terminal is too small)");
    EXPECT_EQ(std::count(two.begin(), two.end(), "header"), 2);
}

}  // namespace
