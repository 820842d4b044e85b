// run --watch's screen cut to the terminal: widths of UTF-8 text in columns, and which lines go
// first when the screen is taller than the terminal.

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<ScreenBlock> deviceScreen(std::size_t readings)
{
    ScreenBlock values{ScreenBlock::Readings, {}, "readings", false};
    for (std::size_t i = 0; i < readings; ++i) values.lines.push_back("r" + std::to_string(i));
    return {{ScreenBlock::Fixed, {"header"}, "", false},
            values,
            {ScreenBlock::Alarms, {"a0", "a1"}, "alarm levels", false},
            {ScreenBlock::Events, {"e0", "e1", "e2", "e3"}, "earlier events", true}};
}

std::string notShown(int count, const std::string& noun)
{
    return "  (" + std::to_string(count) + " " + noun + " not shown: the terminal is too small)";
}

TEST(ScreenFit, CutsReadingsFirstThenTheOldestEventsThenAlarmLevels)
{
    using Lines = std::vector<std::string>;
    const auto screen = deviceScreen(5);
    struct Case {
        std::size_t rows;
        Lines lines;
    };
    const std::vector<Case> cases = {
        {12, {"header", "r0", "r1", "r2", "r3", "r4", "a0", "a1", "e0", "e1", "e2", "e3"}},
        {11,
         {"header", "r0", "r1", "r2", notShown(2, "readings"), "a0", "a1", "e0", "e1", "e2", "e3"}},
        {8, {"header", notShown(5, "readings"), "a0", "a1", "e0", "e1", "e2", "e3"}},
        {7,
         {"header", notShown(5, "readings"), "a0", "a1", notShown(2, "earlier events"), "e2",
          "e3"}},
        {5, {"header", notShown(5, "readings"), "a0", "a1", notShown(4, "earlier events")}},
        {4,
         {"header", notShown(5, "readings"), notShown(2, "alarm levels"),
          notShown(4, "earlier events")}},
        // Smaller than what always stays: its first rows.
        {2, {"header", notShown(5, "readings")}},
    };
    for (const auto& c : cases) {
        const std::string text = korvahost::fittedScreen(screen, TerminalSize{c.rows, 80});
        EXPECT_EQ(linesOf(text), c.lines) << c.rows << " rows";
        // A line end after the last row would scroll the terminal.
        EXPECT_NE(text.back(), '\n') << c.rows << " rows";
    }
    // A size not known: everything, as the screen's own text.
    EXPECT_EQ(korvahost::fittedScreen(screen, TerminalSize{}), korvahost::screenText(screen));
}

TEST(ScreenFit, ASitesDevicesLoseTheirReadingsEvenlyAndLinesAreCutToTheWidth)
{
    auto site = deviceScreen(6);
    for (auto& block : deviceScreen(2)) site.push_back(block);
    site[1].lines[0] = "温度温度温度";
    // 2 x (header, 2 alarm levels, 4 events) = 14 rows, 4 left for readings.
    const auto lines = linesOf(korvahost::fittedScreen(site, TerminalSize{18, 5}));
    const std::vector<std::string> readings = {lines[1], lines[2], lines[10], lines[11]};
    EXPECT_EQ(readings, (std::vector<std::string>{"温度", "  (5 ", "r0", "r1"}));
    EXPECT_EQ(lines.size(), 18U);
}

}  // namespace
