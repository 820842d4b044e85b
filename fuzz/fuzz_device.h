#pragma once
// What the fuzz targets share: the real korva_f.so loaded once per process the way the host
// loads it, fresh devices of it held through the host's interface, a scratch working directory
// for signal-map files, the plug-in's log lines discarded, and the line between the errors the
// settings may raise by design and faults.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <json/value.h>

#include "device/control_codes.h"
#include "host/sp_modbus.h"

namespace korvafuzz {

// The data id every device gets, and so the name of its signal-map file: ini/5156.yaml or
// ini/5156.ini in the working directory.
constexpr std::uint32_t kDataId = 5156;

// Call from LLVMFuzzerInitialize: loads the plug-in, makes a scratch directory the working
// directory and discards standard output for the rest of the run.
void SetUpProcess();

// Writes a file (relative to the working directory, its folders made), replacing it.
void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size);

struct DeviceDeleter {
    void operator()(SPModbus* device) const;
};
using Device = std::unique_ptr<SPModbus, DeviceDeleter>;

// A new device of the loaded plug-in with the data id kDataId.
Device NewDevice();

// {"appSetting": {"b_mode": mode}}
Json::Value ModeSettings(int mode);

// Applies the settings. The JSON, YAML and INI libraries' errors leave InitSetting by design
// and are the host's to catch, as is the stand-in host's refusal of its own "modbusSetting":
// they give false. Anything else that escapes is a fault and
// leaves this function, which ends the run with libFuzzer's report. Checks the host's result
// is passed on.
bool ApplySettings(SPModbus& device, const Json::Value& settings);

// The device's JSON data, through the address command 803 hands out.
Json::Value& JsonData(SPModbus& device);

// Command 801 into a buffer of exactly the length it asks for; checks the length it reports
// both times and that the text is what it copied.
std::string ReadJsonText(SPModbus& device);

// Value queries always refuse with std::out_of_range, whatever the state.
void CheckValueQueryRefuses(SPModbus& device);

// What the stand-in host's own control handling returns in every target.
constexpr int kHostResult = 42;

// Reports a broken expectation and aborts, which libFuzzer reports as a crash with the input.
[[noreturn]] void Fault(const std::string& what);

}  // namespace korvafuzz
