/*
 * Reads values out of YAML nodes and turns node trees into JSON. The checking readers share one
 * way to refuse, a TestFileError that begins with the node's place in the file. The JSON
 * conversion checks nothing of that kind: it picks a type for each plain scalar from its text and
 * falls back to a string.
 */
#include "tools/korva-host/site_tests/yaml_places.h"

#include <charconv>
#include <cstdlib>
#include <regex>
#include <set>

#include "tools/korva-host/site_tests/test_file.h"

namespace korvahost {

std::string YamlPlaces::place(const YAML::Node& node) const
{
    const YAML::Mark mark = node.Mark();
    if (mark.is_null()) return path_;
    return path_ + ":" + std::to_string(mark.line + 1) + ":" + std::to_string(mark.column + 1);
}

// Always throws, so the callers go on below it without a return.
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
        // A key that is itself a list or mapping is read as an empty text, and so is refused as
        // unknown unless "" is among the known keys.
        const std::string key = pair.first.IsScalar() ? pair.first.Scalar() : "";
        bool isKnown = false;
        for (const char* k : known) isKnown = isKnown || key == k;
        if (!isKnown) {
            fail(pair.first, what + " has an unknown key \"" + key + "\" (it takes " + list + ")");
        }
        if (!seen.insert(key).second) fail(pair.first, what + " gives \"" + key + "\" twice");
    }
}

std::string YamlPlaces::text(const YAML::Node& node, const std::string& what) const
{
    if (!node.IsScalar()) fail(node, what + " is not a text");
    return node.Scalar();
}

std::int64_t YamlPlaces::integer(const YAML::Node& node, std::int64_t low, std::int64_t high,
                                 const std::string& what) const
{
    const std::string value = text(node, what);
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    // The parse must use up the whole text: "12x" stops at the x and is refused here. A number too
    // large for 64 bits does reach the end and goes on to the range message.
    if (error == std::errc::invalid_argument || end != value.data() + value.size()) {
        fail(node, what + " is not a whole number: \"" + value + "\"");
    }
    // The error is tested beside the range because from_chars leaves number at 0 on overflow,
    // which may well lie between low and high.
    if (error != std::errc() || number < low || number > high) {
        fail(node, what + " takes a whole number from " + std::to_string(low) + " to " +
                       std::to_string(high) + ", not " + value);
    }
    return number;
}

// Calls itself once per level of nesting, so the depth of the tree is the depth of the stack.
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
    // yaml-cpp tags a quoted scalar "!". Returning here keeps "12" and "true" in quotes as texts.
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
        // Too many digits for 64 bits is no error: the text also matches kReal, so
        // 9223372036854775808 becomes a double.
        if (error == std::errc()) return Json::Value(static_cast<Json::Int64>(number));
    }
    // "1e3" becomes 1000.0 and ".5" becomes 0.5, while "+5" and "0x10" match neither pattern and
    // stay texts.
    if (std::regex_match(text, kReal)) return std::strtod(text.c_str(), nullptr);
    return text;
}

}  // namespace korvahost
