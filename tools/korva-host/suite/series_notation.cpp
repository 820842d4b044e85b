#include "tools/korva-host/suite/series_notation.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <regex>
#include <sstream>

#include "tools/korva-host/text/reading_cell.h"

namespace korvahost {

namespace {

// A decimal as an integer of units of 10^-decimals: "-2.05" is -205 with 2 decimals.
struct Decimal {
    std::int64_t units = 0;
    int decimals = 0;
};

// A run's start and step have at most this many digits, aligned on their decimal points, so
// that start + step * count stays an exact integer in a double (below 2^53).
constexpr int kMaxDigits = 10;

std::optional<Decimal> decimal(const std::string& text)
{
    Decimal result;
    std::string digits;
    const auto point = text.find('.');
    if (point == std::string::npos) {
        digits = text;
    } else {
        digits = text.substr(0, point) + text.substr(point + 1);
        result.decimals = static_cast<int>(text.size() - point - 1);
    }
    const bool negative = !digits.empty() && digits[0] == '-';
    if (negative) digits.erase(0, 1);
    if (digits.size() > static_cast<std::size_t>(kMaxDigits)) return std::nullopt;
    std::from_chars(digits.data(), digits.data() + digits.size(), result.units);
    if (negative) result.units = -result.units;
    return result;
}

// The value in units of 10^-decimals, or nothing when that takes more than kMaxDigits digits.
std::optional<std::int64_t> scaled(const Decimal& value, int decimals)
{
    constexpr std::int64_t kLimit = 10000000000;  // 10^kMaxDigits
    std::int64_t units = value.units;
    for (int i = value.decimals; i < decimals && units < kLimit && units > -kLimit; ++i) {
        units *= 10;
    }
    if (units >= kLimit || units <= -kLimit) return std::nullopt;
    return units;
}

void appendRun(Series& series, const std::string& item, const std::string& start, char sign,
               const std::string& step, long count)
{
    const auto first = decimal(start);
    const auto increment = decimal(step);
    const int decimals = first && increment ? std::max(first->decimals, increment->decimals) : 0;
    const auto from = first ? scaled(*first, decimals) : std::nullopt;
    const auto by = increment ? scaled(*increment, decimals) : std::nullopt;
    if (!from || !by) {
        throw SeriesError(
            "\"" + item +
            "\": a run's start and step, written to the same decimals, take at most " +
            std::to_string(kMaxDigits) + " digits");
    }
    const double unit = std::pow(10.0, decimals);
    const std::int64_t signedBy = sign == '-' ? -*by : *by;
    for (long i = 0; i < count; ++i) {
        // An exact integer divided once: the double nearest the decimal value.
        series.push_back(Json::Value(static_cast<double>(*from + signedBy * i) / unit));
    }
}

// The items of a series: runs of non-blanks, a text in double quotes (blanks and all) with
// what follows it up to the next blank.
std::vector<std::string> seriesItems(const std::string& text)
{
    std::vector<std::string> items;
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r') {
            ++at;
            continue;
        }
        std::size_t end = at;
        if (text[at] == '"') {
            end = text.find('"', at + 1);
            if (end == std::string::npos) {
                throw SeriesError("\"" + text.substr(at, 40) +
                                  "\": a text reading is not closed with \"");
            }
            ++end;
        }
        end = text.find_first_of(" \t\n\r", end);
        if (end == std::string::npos) end = text.size();
        items.push_back(text.substr(at, end - at));
        at = end;
    }
    return items;
}

SeriesError notAReading(const std::string& item)
{
    return SeriesError("\"" + item +
                       "\" is not a reading: a number, true or false, nan for a failed read, a "
                       "text in double quotes, _ for none, or a run such as 25x4 or 25+0.5x20");
}

long runCount(const std::string& item, const std::ssub_match& digits)
{
    if (!digits.matched) return 1;
    const long count = digits.length() > 6 ? kMaxSeriesRounds + 1 : std::stol(digits.str());
    if (count < 1 || count > kMaxSeriesRounds) {
        throw SeriesError("\"" + item + "\": a run repeats 1 to " +
                          std::to_string(kMaxSeriesRounds) + " rounds");
    }
    return count;
}

}  // namespace

Series expandSeries(const std::string& text)
{
    // A number, then optionally +STEP or -STEP, then optionally xCOUNT; or a text in quotes,
    // or a word (_, true, false, nan, inf, an exponent form), then optionally xCOUNT.
    static const std::regex kRun(
        R"((-?(?:[0-9]+(?:\.[0-9]*)?|\.[0-9]+))([+-])([0-9]+(?:\.[0-9]*)?|\.[0-9]+)(?:x([0-9]+))?)");
    static const std::regex kQuoted(R"lit("([^"]*)"(?:x([0-9]+))?)lit");
    static const std::regex kWord(R"(([^x"]+)(?:x([0-9]+))?)");
    Series series;
    for (const std::string& item : seriesItems(text)) {
        std::smatch parts;
        Json::Value reading;
        long count = 1;
        const bool run = std::regex_match(item, parts, kRun);
        if (run) {
            count = runCount(item, parts[4]);
        } else if (std::regex_match(item, parts, kQuoted)) {
            count = runCount(item, parts[2]);
            try {
                reading = quotedReading(parts[1]);
            } catch (const ReadingTextError& e) {
                throw SeriesError("\"" + item + "\" " + e.what());
            }
        } else if (std::regex_match(item, parts, kWord)) {
            count = runCount(item, parts[2]);
            if (parts[1] != "_") {
                try {
                    reading = unquotedReading(parts[1]);
                } catch (const ReadingTextError& e) {
                    const std::string why = e.what();
                    if (why.rfind("is not a reading", 0) == 0) throw notAReading(item);
                    throw SeriesError("\"" + item + "\" " + why);
                }
            }
        } else {
            throw notAReading(item);
        }
        if (series.size() + static_cast<std::size_t>(count) >
            static_cast<std::size_t>(kMaxSeriesRounds)) {
            throw SeriesError("\"" + item + "\": the series gives more than " +
                              std::to_string(kMaxSeriesRounds) + " rounds");
        }
        if (run) {
            appendRun(series, item, parts[1], parts[2].str()[0], parts[3], count);
        } else {
            series.insert(series.end(), static_cast<std::size_t>(count), reading);
        }
    }
    if (series.empty()) {
        throw SeriesError("the series names no round");
    }
    return series;
}

}  // namespace korvahost
