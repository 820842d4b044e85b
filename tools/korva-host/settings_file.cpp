/*
 * Reads a settings file whole, parses it as JSON and sets the host's own values on the device. A
 * file that cannot be read throws in loadSettingsFile, while a syntax error is left in parsed and
 * problem, which readSettingsFile turns into an exception.
 */
#include "tools/korva-host/settings_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <utility>

#include <json/reader.h>

#include "tools/korva-host/host_state.h"
#include "tools/korva-host/json_text.h"

namespace korvahost {

SettingsFile loadSettingsFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error("cannot read settings " + path + ": " + std::strerror(errno));
    }
    SettingsFile loaded;
    loaded.text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (file.bad()) {
        throw std::runtime_error("cannot read settings " + path + ": " + std::strerror(errno));
    }
    const Json::CharReaderBuilder builder;
    loaded.parsed = parseJsonText(builder, loaded.text, loaded.settings, loaded.problem);
    return loaded;
}

Json::Value readSettingsFile(const std::string& path)
{
    SettingsFile loaded = loadSettingsFile(path);
    if (!loaded.parsed) {
        throw std::runtime_error("settings " + path + " are not valid JSON: " + loaded.problem);
    }
    // A member of a local is not moved implicitly on return: without std::move the whole JSON tree
    // would be copied.
    return std::move(loaded.settings);
}

void applyHostSettings(SPModbus& device, const Json::Value& settings, const RunOptions& options)
{
    if (options.dataId) {
        device.dataId_ = *options.dataId;
    }
    // isObject must come first, because isMember expects an object.
    if (settings.isObject() && settings.isMember("aoSettings")) {
        device.aoSettings_ = readAoSettings(settings["aoSettings"]);
    }
}

}  // namespace korvahost
