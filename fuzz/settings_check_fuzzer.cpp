// korva-host check on any settings: the JSON settings object (its "modbusSetting" register map
// included) and, for working mode 1, any signal-map file beside it. Input: one byte choosing
// the file (its value modulo 3: none, ini/5156.yaml or ini/5156.ini), then the settings text
// up to the first NUL byte, then the file. check reads the settings file as `korva-host check`
// does (its own reader, the pass over keys given twice) and says what the plug-in will make of
// them; it reports, it never throws, and every line of its --json output must be JSON.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>

#include <json/reader.h>

#include "fuzz/fuzz_device.h"
#include "tools/korva-host/settings_check/settings_check.h"
#include "tools/korva-host/text/json_text.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    korvafuzz::SetUpProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const char* const kFiles[] = {nullptr, "ini/5156.yaml", "ini/5156.ini"};
    if (size == 0) return -1;
    const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    const auto split = input.find('\0');
    const std::string settingsText = input.substr(0, split);

    std::filesystem::remove_all("ini");
    korvafuzz::WriteFile("settings.json",
                         reinterpret_cast<const std::uint8_t*>(settingsText.data()),
                         settingsText.size());
    if (const char* file = kFiles[data[0] % 3]) {
        const std::string text = split == std::string::npos ? "" : input.substr(split + 1);
        korvafuzz::WriteFile(file, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    }

    const korvahost::CheckContext context{"settings.json", ".", korvafuzz::kDataId, "korva_f"};
    const korvahost::SettingsCheck check = korvahost::checkSettingsFile("settings.json", context);
    std::ostringstream json;
    korvahost::printFindingsJson(json, check.findings);
    Json::CharReaderBuilder strict;
    Json::CharReaderBuilder::strictMode(&strict.settings_);
    std::istringstream lines(json.str());
    std::string problem;
    for (std::string line; std::getline(lines, line);) {
        Json::Value finding;
        if (!korvahost::parseJsonText(strict, line, finding, problem) || !finding.isObject()) {
            korvafuzz::Fault("check --json printed a line that is not JSON (" + problem +
                             "): " + line);
        }
    }
    return 0;
}
