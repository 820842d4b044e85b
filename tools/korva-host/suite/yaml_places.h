#pragma once
// YAML nodes read with the place they stand at, so that every error in a test file names its
// file, line and column.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include <json/value.h>
#include <yaml-cpp/yaml.h>

namespace korvahost {

class YamlPlaces {
public:
    explicit YamlPlaces(std::string path) : path_(std::move(path)) {}

    // "FILE:LINE:COLUMN", counted from 1.
    std::string place(const YAML::Node& node) const;
    // Throws TestFileError "PLACE: what".
    [[noreturn]] void fail(const YAML::Node& node, const std::string& what) const;

    // A mapping with only these keys, each at most once; what names it in messages. An unknown
    // key is refused with the known one nearest to it.
    void requireKeys(const YAML::Node& node, std::initializer_list<const char*> known,
                     const std::string& what) const;
    std::string text(const YAML::Node& node, const std::string& what) const;
    // A whole number from low to high.
    std::int64_t integer(const YAML::Node& node, std::int64_t low, std::int64_t high,
                         const std::string& what) const;

private:
    std::string path_;
};

// The known name nearest to name, if one is near enough to be a slip of the keyboard: at most
// a third of its letters changed, added, dropped or swapped with a neighbour (at least one).
std::optional<std::string> nearestName(const std::string& name,
                                       const std::vector<std::string>& known);

// ": did you mean \"NAME\"?" for the nearest name, or nothing.
std::string didYouMean(const std::string& name, const std::vector<std::string>& known);

// A YAML node as JSON: a plain scalar that reads as true, false, null or a number is one, a
// quoted one stays text.
Json::Value yamlToJson(const YAML::Node& node);

}  // namespace korvahost
