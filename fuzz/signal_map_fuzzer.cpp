// The signal-map file of working mode 1, with any content. The input is the whole file,
// KORVA_SIGNAL_MAP_FILE (ini/5156.yaml or ini/5156.ini: one program per form). The device's
// settings are applied in working mode 1, which reads it; then, whether or not the reader
// failed, a round walks the AI map it left and the JSON data is read out.

#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_device.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    korvafuzz::SetUpProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    korvafuzz::WriteFile(KORVA_SIGNAL_MAP_FILE, data, size);
    korvafuzz::Device device = korvafuzz::NewDevice();
    korvafuzz::ApplySettings(*device, korvafuzz::ModeSettings(1));
    device->RoundDone();
    korvafuzz::ReadJsonText(*device);
    return 0;
}
