/*
 * Builds option rows whose take function checks a given value and writes it to the caller's
 * variable. That variable is captured by reference and so has to outlive the row; the option's
 * name is copied into the functions that need it for a refusal. Integers go through decimalInteger
 * and then the range check of integerFrom, with integerHint adding to the refusal, and choices are
 * matched by position and passed on as an index.
 */
#include "tools/korva-host/cli/option_rows.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "tools/korva-host/cli/usage_error.h"
#include "tools/korva-host/text/readable_text.h"

namespace korvahost {

namespace {

// The texts one after another, `last` before the last one and `other` between the others:
// "A, B or C", "A|B|C".
std::string joined(const std::vector<std::string>& texts, const char* other, const char* last)
{
    std::string all;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // The separator goes in front of every text but the first, so a single text gets none and
        // an empty list gives "".
        if (i > 0) all += i + 1 == texts.size() ? last : other;
        all += texts[i];
    }
    return all;
}

}  // namespace

const OptionRow* findOption(const OptionRows& rows, const std::string& name)
{
    for (const OptionRow& row : rows) {
        if (row.name == name) return &row;
    }
    return nullptr;
}

OptionRow flag(const char* name, bool& to, const char* help)
{
    // The empty value text is what makes takesValue() false, and so the row a flag.
    return {name, "", help, [&to](const std::string&) { to = true; }};
}

OptionRow text(const char* name, const char* value, std::string& to, const char* help)
{
    return {name, value, help, [&to](const std::string& given) { to = given; }};
}

OptionRow path(const char* name, const char* value, std::string& to, const char* help)
{
    return {name, value, help, [&to, option = std::string(name)](const std::string& given) {
                if (given.empty()) throw UsageError(option + " takes a path, not \"\"");
                to = given;
            }};
}

OptionRow textEach(const char* name, const char* value, std::vector<std::string>& to,
                   const char* help)
{
    return {name, value, help, [&to](const std::string& given) { to.push_back(given); }};
}

OptionRow number(const char* name, const char* value, double& to, const char* help)
{
    return {name, value, help, [&to, option = std::string(name)](const std::string& given) {
                char* end = nullptr;
                const double read = std::strtod(given.c_str(), &end);
                // An empty text needs its own test, because strtod stops at its start, where *end
                // is already the terminator. 1e999 reads as infinity and is refused by isfinite,
                // as inf and nan are.
                if (given.empty() || *end != '\0' || !std::isfinite(read)) {
                    throw UsageError(option + " takes a number, not " + quoted(given));
                }
                to = read;
            }};
}

std::optional<long long> decimalInteger(const std::string& text)
{
    const std::size_t first = !text.empty() && text[0] == '-' ? 1 : 0;
    // A zero with more behind it, after any minus sign: 016 and -05 are refused, 0 and -0 pass.
    const bool leadingZero = text.size() > first + 1 && text[first] == '0';
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars skips no blanks, takes no + and stops at the first character it cannot use, so
    // 12x leaves end short of the text's end.
    if (text.empty() || leadingZero || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::string integerHint(const std::string& text)
{
    const std::size_t first = !text.empty() && text[0] == '-' ? 1 : 0;
    // 0x10, -016 and +5 get the hint; 0.5 does not, because of its dot.
    const bool otherWay =
        (!text.empty() && text[0] == '+') ||
        (text.size() > first + 1 && text[first] == '0' &&
         text.find_first_not_of("0123456789xXabcdefABCDEF", first) == std::string::npos);
    return otherWay ? " (an integer is written in decimal digits, without 0x, a leading 0 or +)"
                    : "";
}

long long integerFrom(const std::string& option, const std::string& text, long long low,
                      long long high)
{
    const std::optional<long long> value = decimalInteger(text);
    if (!value || *value < low || *value > high) {
        throw UsageError(option + " takes an integer from " + std::to_string(low) + " to " +
                         std::to_string(high) + ", not \"" + text + "\"" + integerHint(text));
    }
    return *value;
}

OptionRow choiceRow(const char* name, std::vector<std::string> texts, const char* help,
                    std::function<void(std::size_t)> store)
{
    // Built before texts is moved into the lambda, which keeps the list for matching and for the
    // refusal.
    std::string shown = joined(texts, "|", "|");
    return {name, std::move(shown), help,
            [option = std::string(name), texts = std::move(texts),
             store = std::move(store)](const std::string& given) {
                for (std::size_t i = 0; i < texts.size(); ++i) {
                    if (given == texts[i]) return store(i);
                }
                throw UsageError(option + " takes " + joined(texts, ", ", " or ") + ", not " +
                                 quoted(given));
            }};
}

}  // namespace korvahost
