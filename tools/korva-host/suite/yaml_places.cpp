/*
 * Reads YAML nodes with errors that name their place, finds the known name nearest to a misspelt
 * one, and turns a node into JSON. The checks in YamlPlaces end in fail, which puts the node's
 * place before the message and throws TestFileError; integer builds on text, and requireKeys on
 * didYouMean and through it nearestName. yamlToJson stands apart: it reports no places and decides
 * a plain scalar's type from its spelling.
 */
#include "tools/korva-host/suite/yaml_places.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <regex>
#include <set>

#include "tools/korva-host/cli/option_rows.h"
#include "tools/korva-host/suite/suite_file.h"

namespace korvahost {

std::optional<std::string> nearestName(const std::string& name,
                                       const std::vector<std::string>& known)
{
    // Optimal string alignment distance: edits, with a swap of neighbours as one.
    const auto distance = [](const std::string& a, const std::string& b) {
        // d[i][j] is the cost of turning the first i letters of a into the first j of b; row 0 is
        // all insertions and column 0 all deletions.
        std::vector<std::vector<std::size_t>> d(a.size() + 1,
                                                std::vector<std::size_t>(b.size() + 1, 0));
        for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
        for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
        for (std::size_t i = 1; i <= a.size(); ++i) {
            for (std::size_t j = 1; j <= b.size(); ++j) {
                const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
                d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
                // A swap continues from two rows and columns back, so "tiem" to "time" costs 1,
                // not 2. The tests on i and j keep the indexes from going below zero.
                if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                    d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
                }
            }
        }
        return d[a.size()][b.size()];
    };
    // Long texts are no slips; comparing them would cost for nothing.
    if (name.size() > 64) return std::nullopt;
    std::optional<std::string> best;
    // One more than the edits allowed, since the test below is strict: 10 letters allow 10 / 3 =
    // 3, and 2 letters still allow 1.
    std::size_t bestDistance = std::max<std::size_t>(1, name.size() / 3) + 1;
    for (const std::string& candidate : known) {
        if (candidate.size() > 64) continue;
        const std::size_t d = distance(name, candidate);
        // A candidate equal to the name is no correction. On a tie the earlier candidate stays.
        if (d > 0 && d < bestDistance) {
            best = candidate;
            bestDistance = d;
        }
    }
    return best;
}

std::string didYouMean(const std::string& name, const std::vector<std::string>& known)
{
    const auto nearest = nearestName(name, known);
    return nearest ? ": did you mean \"" + *nearest + "\"?" : "";
}

std::string YamlPlaces::place(const YAML::Node& node) const
{
    const YAML::Mark mark = node.Mark();
    // A node without a position gives the path alone; for the others yaml-cpp counts lines and
    // columns from 0.
    if (mark.is_null()) return path_;
    return path_ + ":" + std::to_string(mark.line + 1) + ":" + std::to_string(mark.column + 1);
}

void YamlPlaces::fail(const YAML::Node& node, const std::string& what) const
{
    throw TestFileError(place(node) + ": " + what);
}

void YamlPlaces::requireKeys(const YAML::Node& node, std::initializer_list<const char*> known,
                             const std::string& what) const
{
    if (!node.IsMap()) fail(node, what + " is not a mapping of keys to values");
    std::string list;
    for (const char* key : known) list += (list.empty() ? "" : ", ") + std::string(key);
    std::set<std::string> seen;
    for (const auto& pair : node) {
        const std::string key = pair.first.IsScalar() ? pair.first.Scalar() : "";
        bool isKnown = false;
        for (const char* k : known) isKnown = isKnown || key == k;
        if (!isKnown) {
            fail(pair.first,
                 what + " has an unknown key \"" + key + "\"" +
                     didYouMean(key, std::vector<std::string>(known.begin(), known.end())) +
                     " (it takes " + list + ")");
        }
        // The unknown-key test comes first, so only a known key is reported here, at its second
        // place.
        if (!seen.insert(key).second) fail(pair.first, what + " gives \"" + key + "\" twice");
    }
}

std::string YamlPlaces::text(const YAML::Node& node, const std::string& what) const
{
    // A null node, such as a key with nothing after it, is no scalar and is refused too; a number
    // or true passes as it is spelled.
    if (!node.IsScalar()) fail(node, what + " is not a text");
    return node.Scalar();
}

std::int64_t YamlPlaces::integer(const YAML::Node& node, std::int64_t low, std::int64_t high,
                                 const std::string& what) const
{
    const std::string value = text(node, what);
    const std::optional<long long> number = decimalInteger(value);
    // Digits too many for an integer are out of the range, not no number.
    const std::size_t first = !value.empty() && value[0] == '-' ? 1 : 0;
    const bool digits =
        value.size() > first && value.find_first_not_of("0123456789", first) == std::string::npos;
    if (!number && (!digits || !integerHint(value).empty())) {
        fail(node, what + " is not a whole number: \"" + value + "\"" + integerHint(value));
    }
    // A missing number gets here only as digits without a hint. Testing for it first keeps the
    // comparisons from reading an empty optional.
    if (!number || *number < low || *number > high) {
        fail(node, what + " takes a whole number from " + std::to_string(low) + " to " +
                       std::to_string(high) + ", not " + value);
    }
    return *number;
}

Json::Value yamlToJson(const YAML::Node& node)
{
    if (node.IsMap()) {
        Json::Value object(Json::objectValue);
        for (const auto& pair : node) object[pair.first.Scalar()] = yamlToJson(pair.second);
        return object;
    }
    if (node.IsSequence()) {
        Json::Value array(Json::arrayValue);
        for (const auto& item : node) array.append(yamlToJson(item));
        return array;
    }
    if (!node.IsScalar()) return Json::Value();
    const std::string& text = node.Scalar();
    // yaml-cpp tags a quoted scalar "!". This must come before the tests below, or a quoted "12"
    // would turn into a number.
    if (node.Tag() == "!") return text;  // quoted
    static const std::regex kInteger("-?[0-9]+");
    static const std::regex kReal(R"(-?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][-+]?[0-9]+)?)");
    if (text == "true" || text == "True" || text == "TRUE") return true;
    if (text == "false" || text == "False" || text == "FALSE") return false;
    if (text.empty() || text == "~" || text == "null" || text == "Null" || text == "NULL") {
        return Json::Value();
    }
    if (std::regex_match(text, kInteger)) {
        std::int64_t number = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
        // Digits beyond 64 bits fall through to the real pattern: 9223372036854775808 becomes a
        // double.
        if (error == std::errc()) return Json::Value(static_cast<Json::Int64>(number));
    }
    if (std::regex_match(text, kReal)) return std::strtod(text.c_str(), nullptr);
    // What fits none of the patterns stays text, such as 1.2.3 or 0x10.
    return text;
}

}  // namespace korvahost
