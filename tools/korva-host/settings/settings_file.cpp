#include "tools/korva-host/settings/settings_file.h"

#include <stdexcept>
#include <utility>

#include <json/reader.h>

#include "config/settings_keys.h"
#include "tools/korva-host/hosting/host_state.h"
#include "tools/korva-host/io/bounded_input.h"
#include "tools/korva-host/text/json_text.h"

namespace korvahost {

SettingsFile loadSettingsFile(const std::string& path)
{
    SettingsFile loaded;
    loaded.text = readRegularFile("settings", path, kMaxSettingsFileBytes);
    // A reader of the text as a C string stops at a NUL byte and drops the rest; jsoncpp reads
    // on. Either way the file does not say one thing, so it is not read.
    if (const std::size_t column = nulColumn(loaded.text)) {
        loaded.problem = lineAndColumn(loaded.text, column - 1) +
                         ": a NUL byte, where a reader of the text may stop and drop the rest";
        return loaded;
    }
    // Text after the settings object would be dropped without a word. jsoncpp adds that error
    // after the one that stopped it, if any: only the first is given.
    // A jsoncpp reader option, named apart so that it is not taken for a settings key.
    static const char* const kFailIfExtra = "failIfExtra";
    Json::CharReaderBuilder builder;
    builder[kFailIfExtra] = true;
    loaded.parsed = parseJsonText(builder, loaded.text, loaded.settings, loaded.problem);
    const auto second = loaded.problem.find(" Line ");
    if (second != std::string::npos) {
        loaded.problem.erase(second);
    }
    return loaded;
}

Json::Value readSettingsFile(const std::string& path)
{
    SettingsFile loaded = loadSettingsFile(path);
    if (!loaded.parsed) {
        throw std::runtime_error("settings " + path + " are not valid JSON: " + loaded.problem);
    }
    return std::move(loaded.settings);
}

void applyHostSettings(SPModbus& device, const Json::Value& settings,
                       std::optional<unsigned> dataId)
{
    if (dataId) {
        device.dataId_ = *dataId;
    }
    if (settings.isObject() && settings.isMember(settings_key::kAoSettings)) {
        device.aoSettings_ = readAoSettings(settings[settings_key::kAoSettings]);
    }
}

}  // namespace korvahost
