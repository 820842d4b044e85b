#pragma once
// The real korva_f.so, loaded once per test program with dlopen, and devices made by it.

#include <memory>
#include <string>

#include "device/korva_f.h"
#include "host/provider.h"
#include "host/standin/plugin_library.h"

namespace testsupport {

// The library, loaded on first use and kept for the whole program (devices made by it must
// not outlive it).
standin::PluginLibrary& loadedPlugin();

// The provider of a fresh get_providers call, as the host's serial-device provider kind.
std::shared_ptr<SMDSPDeviceProvider> serialProvider();

// A new device from the loaded plug-in, deleted through the host's base when released.
struct DeviceDeleter {
    void operator()(korva_f* device) const { delete static_cast<SMDSPDevice*>(device); }
};
using DevicePtr = std::unique_ptr<korva_f, DeviceDeleter>;
DevicePtr makeDevice();

}  // namespace testsupport
