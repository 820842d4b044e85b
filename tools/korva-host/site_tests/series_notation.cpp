/*
 * Expands a line of readings into a Series with one element per round, an empty optional standing
 * for no reading. Each item is matched by one regular expression, its count is checked against the
 * round limit, and only then are its values added. Stepped runs are worked out in integers and
 * divided at the end, so no rounding error builds up along a run. Bad text ends in a SeriesError
 * that quotes the item, or says that the series is empty.
 */
#include "tools/korva-host/site_tests/series_notation.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <sstream>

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

// Expects text the item pattern has matched, so it checks nothing but the length. "1.25" gives 125
// with 2 decimals, ".5" gives 5 with 1 and "25." gives 25 with 0. Leading zeros count as digits.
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
    // Cannot overflow: at most kMaxDigits digits are left, which fit in 64 bits.
    std::from_chars(digits.data(), digits.data() + digits.size(), result.units);
    if (negative) result.units = -result.units;
    return result;
}

// The value in units of 10^-decimals, or nothing when that takes more than kMaxDigits digits.
std::optional<std::int64_t> scaled(const Decimal& value, int decimals)
{
    constexpr std::int64_t kLimit = 10000000000;  // 10^kMaxDigits
    std::int64_t units = value.units;
    // Stopping once the limit is reached keeps the product small: a value below 10^10 becomes at
    // most 10^11 before the check below refuses it.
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
    // Both numbers are brought to the finer of the two scales: 25+0.5 becomes 250 and 5 with 1
    // decimal, which gives 250, 255, 260 and so 25, 25.5, 26.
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
    // The first value is the start itself, so 25+0.5x20 ends at 34.5, and a run without a count
    // gives only its start.
    for (long i = 0; i < count; ++i) {
        // An exact integer divided once: the double nearest the decimal value.
        series.push_back(static_cast<double>(*from + signedBy * i) / unit);
    }
}

}  // namespace

Series expandSeries(const std::string& text)
{
    // A number, or _; then optionally +STEP or -STEP (numbers only), then optionally xCOUNT.
    static const std::regex kItem(
        R"((_|-?(?:[0-9]+(?:\.[0-9]*)?|\.[0-9]+))(?:([+-])([0-9]+(?:\.[0-9]*)?|\.[0-9]+))?(?:x([0-9]+))?)");
    Series series;
    std::istringstream items(text);
    std::string item;
    while (items >> item) {
        std::smatch parts;
        // The pattern alone would let "_+1" through; a step from no reading is refused here, while
        // "_x4" stays valid.
        if (!std::regex_match(item, parts, kItem) || (parts[1] == "_" && parts[2].matched)) {
            throw SeriesError("\"" + item +
                              "\" is not a reading: a number, _ for none, or a run such as "
                              "25x4 or 25+0.5x20");
        }
        long count = 1;
        if (parts[4].matched) {
            count = parts[4].length() > 6 ? kMaxSeriesRounds + 1 : std::stol(parts[4]);
            if (count < 1 || count > kMaxSeriesRounds) {
                throw SeriesError("\"" + item + "\": a run repeats 1 to " +
                                  std::to_string(kMaxSeriesRounds) + " rounds");
            }
        }
        // Checked before anything is added, so the series does not grow past the limit.
        if (series.size() + static_cast<std::size_t>(count) >
            static_cast<std::size_t>(kMaxSeriesRounds)) {
            throw SeriesError("\"" + item + "\": the series gives more than " +
                              std::to_string(kMaxSeriesRounds) + " rounds");
        }
        if (parts[1] == "_") {
            series.insert(series.end(), static_cast<std::size_t>(count), std::nullopt);
        } else if (parts[2].matched) {
            appendRun(series, item, parts[1], parts[2].str()[0], parts[3], count);
        } else {
            const double value = std::strtod(parts[1].str().c_str(), nullptr);
            // A plain number has no digit limit, and strtod() returns infinity for one beyond a
            // double's range.
            if (!std::isfinite(value)) {
                throw SeriesError("\"" + item + "\" is too large a reading");
            }
            series.insert(series.end(), static_cast<std::size_t>(count), value);
        }
    }
    if (series.empty()) {
        throw SeriesError("the series names no round");
    }
    return series;
}

}  // namespace korvahost
