// The one list of settings keys (config/settings_keys.h) against the schema and the reference's
// key tables, which name the keys too. Adding a key to any one of them alone fails here; the
// readers look keys up through the list's constants, so one of theirs the list lacks does not
// compile.

#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <json/reader.h>

#include "config/settings_keys.h"
#include "config/threshold_levels.h"
#include "modbus/line_speed.h"

namespace {

// Reduces the key list, the JSON schema and the reference's tables to sets of path strings, so
// each comparison is between two sets. The list side comes from tableKinds and tablePaths; the
// schema side from Schema, which parses its file on construction and walks it when members() is
// called. Both documents are read through sourceText, from under KORVA_SOURCE_DIR. Paths must be
// spelled alike on every side: members joined by dots, "*" for a freely named member, "[]" after
// an array's path for its elements.
std::string sourceText(const std::string& relative)
{
    std::ifstream file(std::string(KORVA_SOURCE_DIR) + "/" + relative);
    EXPECT_TRUE(file) << relative;
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::map<std::string, SettingKind> tableKinds()
{
    std::map<std::string, SettingKind> kinds;
    for (const SettingKey& key : kSettingKeys) {
        const std::string path = SettingPathText(key);
        // emplace leaves an existing entry alone, so a repeated path keeps its first kind and the
        // comparisons still run.
        EXPECT_TRUE(kinds.emplace(path, key.kind).second) << "listed twice: " << path;
    }
    return kinds;
}

std::set<std::string> tablePaths()
{
    std::set<std::string> paths;
    for (const auto& entry : tableKinds()) paths.insert(entry.first);
    return paths;
}

class Schema {
public:
    Schema()
    {
        std::istringstream text(sourceText("docs/settings.schema.json"));
        Json::CharReaderBuilder builder;
        std::string problem;
        EXPECT_TRUE(Json::parseFromStream(builder, text, &root_, &problem)) << problem;
    }

    // Every member the schema describes, by path, with the JSON types it allows.
    std::map<std::string, std::set<std::string>> members() const
    {
        std::map<std::string, std::set<std::string>> found;
        walk(root_, "", found);
        return found;
    }

    const Json::Value& root() const { return root_; }

private:
    const Json::Value& resolved(const Json::Value& node) const
    {
        // A node with "$ref" is replaced whole by its definition: members beside the reference are
        // ignored, and a definition that is itself a reference is not followed further.
        if (!node.isMember("$ref")) return node;
        const std::string ref = node["$ref"].asString();  // "#/$defs/name"
        EXPECT_EQ(ref.compare(0, 8, "#/$defs/"), 0) << ref;
        return root_["$defs"][ref.substr(8)];
    }

    static std::set<std::string> types(const Json::Value& node)
    {
        std::set<std::string> result;
        const Json::Value& type = node["type"];
        if (type.isString()) result.insert(type.asString());
        // Iterating a string value yields nothing, so "integer" is added once above, while
        // ["integer", "string"] adds both names here.
        for (const auto& each : type) {
            if (each.isString()) result.insert(each.asString());
        }
        return result;
    }

    // Records the node, then recurses with the path extended: an array at "a" gives "a" and "a[]",
    // and a member b of its elements gives "a[].b". Definitions must not lead back to themselves,
    // or the recursion would not end.
    void walk(const Json::Value& raw, const std::string& path,
              std::map<std::string, std::set<std::string>>& found) const
    {
        const Json::Value& node = resolved(raw);
        // The root has no path and is no key. A member without "type" is stored with an empty set,
        // which then fails the comparison of types.
        if (!path.empty()) found[path] = types(node);
        const std::string prefix = path.empty() ? "" : path + ".";
        const Json::Value& properties = node["properties"];
        for (const auto& name : properties.getMemberNames()) {
            walk(properties[name], prefix + name, found);
        }
        // The value false only forbids other members; an object is the schema of every freely
        // named one.
        if (node["additionalProperties"].isObject()) {
            walk(node["additionalProperties"], prefix + "*", found);
        }
        if (node.isMember("items")) {
            walk(node["items"], path + "[]", found);
        }
    }

    Json::Value root_;
};

std::set<std::string> schemaTypesOf(SettingKind kind)
{
    switch (kind) {
        case SettingKind::Object:
        case SettingKind::NamedMembers:
            return {"object"};
        case SettingKind::Array:
            return {"array"};
        case SettingKind::Text:
        case SettingKind::Choice:
            return {"string"};
        case SettingKind::Integer:
            return {"integer"};
        case SettingKind::Number:
            return {"number"};
        case SettingKind::Bool:
            return {"boolean"};
        case SettingKind::IntegerText:
            return {"integer", "string"};
        case SettingKind::NumberText:
        case SettingKind::IdText:
            return {"number", "string"};
    }
    // Reached only by a kind without a case; its empty set matches no member that states a type.
    return {};
}

TEST(SettingsKeys, SchemaDescribesExactlyTheListedKeysWithTheirTypes)
{
    const auto members = Schema().members();
    std::set<std::string> schemaPaths;
    for (const auto& [path, types] : members) schemaPaths.insert(path);
    EXPECT_EQ(schemaPaths, tablePaths());
    for (const auto& [path, kind] : tableKinds()) {
        // Already reported by the comparison of paths; at() would throw for it.
        if (members.count(path) == 0) continue;
        EXPECT_EQ(members.at(path), schemaTypesOf(kind)) << path;
    }
}

TEST(SettingsKeys, SchemaRefusesMembersNoReaderReads)
{
    // Every object whose members are listed refuses others, as korva-host check warns of them.
    const Schema schema;
    // An absent member reads as null, which differs from false, so leaving the rule out fails too.
    EXPECT_EQ(schema.root()["additionalProperties"], Json::Value(false));
    for (const char* name : {"thresholdMember", "register", "aoSetting"}) {
        EXPECT_EQ(schema.root()["$defs"][name]["additionalProperties"], Json::Value(false)) << name;
    }
}

TEST(SettingsKeys, SchemaBaudRatesAreTheLineRates)
{
    // Kept in a variable because root() refers into it throughout the loop.
    const Schema schema;
    std::string rates;
    for (const auto& rate :
         schema.root()["properties"]["modbusSetting"]["properties"]["baud"]["enum"]) {
        rates += (rates.empty() ? "" : ", ") + std::to_string(rate.asInt());
    }
    // Comparing joined text checks the order as well: 9600 then 19200 gives "9600, 19200".
    EXPECT_EQ(rates, modbus::lineBaudRatesText());
}

TEST(SettingsKeys, ReferenceTablesListExactlyTheListedKeys)
{
    // The first cell of every row of a table whose header starts with "Key".
    std::istringstream text(sourceText("docs/settings.md"));
    const std::regex header(R"re(^\| *Key *\|)re");
    const std::regex row(R"re(^\| *`([^`]+)` *\|)re");
    std::set<std::string> documented;
    bool inKeyTable = false;
    for (std::string line; std::getline(text, line);) {
        // Any line outside a table ends it, so rows of a following table count only after a "Key"
        // header of its own.
        if (line.empty() || line[0] != '|') {
            inKeyTable = false;
        } else if (std::regex_search(line, header)) {
            inKeyTable = true;
        } else if (std::smatch match; inKeyTable && std::regex_search(line, match, row)) {
            EXPECT_TRUE(documented.insert(match[1]).second) << "documented twice: " << match[1];
        }
    }
    EXPECT_EQ(documented, tablePaths());
}

TEST(SettingsKeys, LevelTableKeysAreListed)
{
    const std::set<std::string> memberKeys =
        SettingKeysUnder({settings_key::kThresholdSetting, settings_key::kAnyName});
    for (const ThresholdLevel& level : kThresholdLevels) {
        for (const char* key : {level.valueKey, level.recoverKey, level.levelKey}) {
            // Checks one direction only: a listed member that no level uses passes.
            EXPECT_EQ(memberKeys.count(key), 1u) << key;
        }
    }
}

}  // namespace
