// korva-host's replay script: any text, read by its script reader and run step by step
// against a device of the loaded plug-in, with the trace of host calls printed. A malformed
// script ends the replay with korvahost::ScriptError, which names the line: an expected
// outcome. Whatever else escapes, or trips a sanitizer, is a fault of korva-host or of the
// plug-in. The working directory holds the signal-map files of the replay tests' devices 101
// and 102 (tests/replay/ini/).

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "fuzz/fuzz_device.h"
#include "tools/korva-host/commands/replay/script_reader.h"
#include "tools/korva-host/hosting/hosted_device.h"
#include "tools/korva-host/hosting/trace_printer.h"
#include "tools/korva-host/steps/step_replay.h"

namespace {

void WriteText(const std::string& path, const std::string& text)
{
    korvafuzz::WriteFile(path, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    korvafuzz::SetUpProcess();
    WriteText("ini/101.ini",
              "[AI]\ntemp1=SIGTEMP001,Cabinet temperature\nhum1=SIGHUMI001,Cabinet humidity\n"
              "[ALARM]\ndoor1=ALMDOOR01,Door open\n");
    WriteText("ini/102.yaml",
              "AI:\n  temp1: SIGTEMP002,Room temperature\n  co2: SIGCO2X001\n"
              "ALARM:\n  smoke1: ALMSMOK01,Smoke\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::istringstream script(std::string(reinterpret_cast<const char*>(data), size));
    korvahost::TracePrinter trace;
    korvahost::HostedDevice hosted(KORVA_F_PLUGIN_PATH);
    korvahost::ScriptReader reader(script, "fuzz.jsonl");
    try {
        korvahost::Replay(hosted, reader).run(reader);
    } catch (const korvahost::ScriptError&) {
        // a malformed line: the replay stops there, as it should
    }
    return 0;
}
