// Recorded readings: the cells the CSV reader takes and those it refuses with the row and the
// column, and rows read as their rounds come rather than all before the first.

#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>
#include <random>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/test_cases.h"
#include "tools/korva-host/polling/readings_recorder.h"
#include "tools/korva-host/steps/readings_csv.h"

namespace {

using korvahost::ReadingsCsv;
using korvahost::ScriptError;
using korvahost::ScriptStep;

// The steps of a recording up to its first round, or the error they end with.
std::string firstRoundOf(const std::string& csv, Json::Value* readings = nullptr)
{
    std::istringstream in(csv);
    try {
        ReadingsCsv reader(in, "r.csv", Json::Value(Json::objectValue), {});
        ScriptStep step;
        while (reader.next(step)) {
            if (step.name == "round") {
                if (readings) *readings = step.args;
                return "round";
            }
        }
        return "no round";
    } catch (const ScriptError& e) {
        return e.what();
    }
}

struct CellCase : testsupport::NamedCase {
    std::string cell;
    const char* message;
};

#define kNotAReading                                                                         \
    "is not a reading: a number, true or false, nan for a failed read, or a text in double " \
    "quotes"

const CellCase kRefused[] = {
    {"Hexadecimal", "0x1A", "\"0x1A\" is not a number: readings are decimal, not hexadecimal"},
    {"NegativeHexadecimal", "-0X1a",
     "\"-0X1a\" is not a number: readings are decimal, not hexadecimal"},
    {"BeyondFloat", "1e39", "\"1e39\" is out of the range of a single-precision float"},
    {"BelowFloat", "-3.5e38", "\"-3.5e38\" is out of the range of a single-precision float"},
    {"BeyondDouble", "1e400", "\"1e400\" is out of the range of a single-precision float"},
    {"TwoSigns", "+-5", "\"+-5\" " kNotAReading},
    {"TrailingText", "4O", "\"4O\" " kNotAReading},
    {"UnquotedText", "open", "\"open\" " kNotAReading},
    {"Capitalised", "True", "\"True\" " kNotAReading},
    // A spreadsheet's decimal comma must not pass as a text the plug-in skips.
    {"DecimalComma", "\"29,5\"", "\"29,5\" has a decimal comma: a number is written with a point"},
    {"EmbeddedNul",
     std::string("4\0"
                 "5",
                 3),
     "the cell holds a NUL byte"},
};

class RefusedCell : public ::testing::TestWithParam<CellCase> {};

TEST_P(RefusedCell, StopsAtItsRowAndColumn)
{
    const std::string csv = "a,b\n\n1," + GetParam().cell + "\n";
    EXPECT_EQ(firstRoundOf(csv), std::string("r.csv:3: column 2 (\"b\"): ") + GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(ReadingsCsv, RefusedCell, ::testing::ValuesIn(kRefused),
                         testsupport::CaseName());

TEST(ReadingsCsv, TakesDecimalNumbersAFloatHolds)
{
    Json::Value readings;
    ASSERT_EQ(firstRoundOf("a,b,c,d,e\n+29,-0.5e1,.5,3.4028235e38,\n", &readings), "round");
    EXPECT_EQ(readings["a"].asDouble(), 29.0);
    EXPECT_EQ(readings["b"].asDouble(), -5.0);
    EXPECT_EQ(readings["c"].asDouble(), 0.5);
    // FLT_MAX as its shortest text prints it: a float holds it.
    EXPECT_EQ(readings["d"].asFloat(), std::numeric_limits<float>::max());
    EXPECT_TRUE(readings["e"].isNull());
}

// Plain decimals of up to 15 digits read as from_chars reads them (they are read without it),
// and so do those past its reach: 16 digits, 23 decimals, an exponent.
TEST(ReadingsCsv, ReadsEveryPlainDecimalAsTheCLibraryReadsIt)
{
    std::mt19937 random(20240305);
    std::vector<std::string> texts = {"0",
                                      "-0",
                                      "007",
                                      "0.1",
                                      "-0.1",
                                      ".5",
                                      "5.",
                                      "123456789012345",
                                      "1234567890123456",
                                      "0.0000000000000000000001",
                                      "0.00000000000000000000001",
                                      "2.5e3",
                                      "999999999999999.9"};
    for (int i = 0; i < 5000; ++i) {
        std::string text = random() % 2 ? "-" : "";
        const int digits = 1 + static_cast<int>(random() % 17);
        const int point = static_cast<int>(random() % (digits + 1));
        for (int d = 0; d < digits; ++d) {
            if (d == point && d > 0) text += '.';
            text += static_cast<char>('0' + random() % 10);
        }
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        double expected = 0;
        const char* start = text.data();
        std::from_chars(start, text.data() + text.size(), expected);
        Json::Value readings;
        ASSERT_EQ(firstRoundOf("a\n" + text + "\n", &readings), "round") << text;
        EXPECT_EQ(readings["a"].asDouble(), expected) << text;
        EXPECT_EQ(std::signbit(readings["a"].asDouble()), std::signbit(expected)) << text;
    }
}

// Every kind of reading the host stores: booleans as a contact is read, texts in quotes (a
// quoted number stays a number, as spreadsheet programs quote any cell), exponent forms, and
// nan or inf for a failed read.
TEST(ReadingsCsv, TakesEveryKindOfReadingTheHostStores)
{
    Json::Value readings;
    ASSERT_EQ(firstRoundOf("a,b,c,d,e,f,g,h\ntrue,false,\"2abc\",\"25.5\",1e10,nan,-inf,\"\"\n",
                           &readings),
              "round");
    EXPECT_EQ(readings["a"], Json::Value(true));
    EXPECT_EQ(readings["b"], Json::Value(false));
    EXPECT_EQ(readings["c"], Json::Value("2abc"));
    EXPECT_EQ(readings["d"], Json::Value(25.5));
    EXPECT_EQ(readings["e"], Json::Value(1e10));
    EXPECT_TRUE(readings["f"].isDouble() && std::isnan(readings["f"].asDouble()));
    EXPECT_EQ(readings["g"].asDouble(), -std::numeric_limits<double>::infinity());
    // A quoted empty cell is an empty text, not the absence of a reading.
    EXPECT_EQ(readings["h"], Json::Value(""));
}

// run --record writes a reading the poller stored (a register's raw value times its scale, a
// double) as the float the plug-in reads, in its shortest text: 289 x 0.1 is 28.9, not
// 28.900000000000002; and the cell replays as that same float.
TEST(ReadingsCsv, RecordedCellsAreTheFloatThePlugInReadsWithoutNoise)
{
    const struct {
        double stored;
        const char* cell;
    } cases[] = {
        {289 * 0.1, "28.9"},
        {302 * 0.1, "30.2"},
        {468 * 0.1, "46.8"},
        {-55 * 0.1, "-5.5"},
        {static_cast<double>(230.1F), "230.1"},            // an f32 register
        {static_cast<double>(1.401298464e-45F), "1e-45"},  // the least float
        {70000, "70000"},
    };
    for (const auto& c : cases) {
        const std::string cell = korvahost::readingCell(Json::Value(c.stored));
        EXPECT_EQ(cell, c.cell) << c.stored;
        Json::Value readings;
        ASSERT_EQ(firstRoundOf("a\n" + cell + "\n", &readings), "round") << cell;
        EXPECT_EQ(readings["a"].asFloat(), static_cast<float>(c.stored)) << cell;
    }
}

TEST(ReadingsCsv, RefusesANulByteInAColumnName)
{
    EXPECT_EQ(firstRoundOf(std::string("a,b\0c\n1,2\n", 11)),
              "r.csv:1: column 2: its name holds a NUL byte");
}

// A header cell as run --record writes a key reads back as that key, whatever it holds; the
// first column's "time", quoted as a spreadsheet program writes it, stays the time column.
TEST(ReadingsCsv, ReadsBackEveryKeyTheRecorderWrites)
{
    const std::string keys[] = {
        "a,b", "q\"uote", " blank ", "line\nend", "cr\r\nend", "time", std::string("nul\0key", 7),
        "\"",  "\n"};
    std::string header = "\"time\"";
    std::string row = "2024-03-05 09:00:00";
    for (std::size_t i = 0; i < std::size(keys); ++i) {
        header += "," + korvahost::csvHeaderCell(keys[i]);
        row += "," + std::to_string(i);
    }
    std::istringstream in(header + "\n" + row + "\n");
    ReadingsCsv reader(in, "r.csv", Json::Value(Json::objectValue), {});
    EXPECT_EQ(reader.keys(), std::vector<std::string>(std::begin(keys), std::end(keys)));
    ScriptStep step;
    while (reader.next(step) && step.name != "round") {
    }
    ASSERT_EQ(step.name, "round");
    for (std::size_t i = 0; i < std::size(keys); ++i) {
        EXPECT_EQ(step.args[keys[i]].asDouble(), static_cast<double>(i)) << keys[i];
    }
}

TEST(ReadingsCsv, AQuoteLeftOpenIsRefusedAtTheEnd)
{
    EXPECT_EQ(firstRoundOf("a,\"b\n1,2\n"), "r.csv:2: a quoted cell is not closed");
}

TEST(ReadingsCsv, RefusesTimesTheClockCannotBeStoppedAt)
{
    EXPECT_EQ(firstRoundOf("time,a\n1969-06-01 12:00:00,1\n"),
              "r.csv:2: column 1 (\"time\"): \"1969-06-01 12:00:00\" is before 1970-01-01 "
              "00:00:00 UTC, where the clock cannot be stopped");
    EXPECT_EQ(firstRoundOf("time,a\n2024-03-05 09:00:99,1\n"),
              "r.csv:2: column 1 (\"time\"): \"2024-03-05 09:00:99\" is not a time: seconds go "
              "from 00 to 59");
}

// A long recording, made line by line as it is read: the lines it has handed out. A reader
// that takes the whole file before the first round reads all 100,000.
class LongRecording : public std::streambuf {
public:
    int rowsMade() const { return rows_; }

protected:
    int_type underflow() override
    {
        if (rows_ > 100000) return traits_type::eof();
        row_ =
            rows_ == 0 ? "time,a,b\n" : "2024-03-05 09:00:00," + std::to_string(rows_) + ",1.5\n";
        ++rows_;
        setg(row_.data(), row_.data(), row_.data() + row_.size());
        return traits_type::to_int_type(row_[0]);
    }

private:
    std::string row_;
    int rows_ = 0;
};

TEST(ReadingsCsv, ReadsEachRowWhenItsRoundComes)
{
    LongRecording recording;
    std::istream in(&recording);
    ReadingsCsv reader(in, "r.csv", Json::Value(Json::objectValue), {});
    ScriptStep step;
    ASSERT_TRUE(reader.next(step));
    ASSERT_EQ(step.name, "init");
    for (int round = 1; round <= 3; ++round) {
        ASSERT_TRUE(reader.next(step));
        ASSERT_EQ(step.name, "clock");
        ASSERT_TRUE(reader.next(step));
        ASSERT_EQ(step.name, "round");
        EXPECT_EQ(step.args["a"].asInt(), round);
        // The header, the rows given so far and at most the next.
        EXPECT_LE(recording.rowsMade(), round + 2);
    }
}

}  // namespace
