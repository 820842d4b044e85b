/*
 * Loads the plug-in library once and makes devices through its single provider, checking at each
 * step that the type is the expected one.
 */
#include "tests/support/loaded_plugin.h"

#include <stdexcept>

namespace testsupport {

standin::PluginLibrary& loadedPlugin()
{
    // A local static is built once, at the first call, even with several threads calling.
    static standin::PluginLibrary library(KORVA_F_PLUGIN_PATH);
    return library;
}

std::shared_ptr<SMDSPDeviceProvider> serialProvider()
{
    auto providers = loadedPlugin().getProviders();
    if (providers.size() != 1) {
        throw std::runtime_error("expected exactly one provider");
    }
    auto provider = std::dynamic_pointer_cast<SMDSPDeviceProvider>(providers.front());
    if (!provider) {
        throw std::runtime_error("provider is not a serial-device provider");
    }
    return provider;
}

DevicePtr makeDevice()
{
    SMDSPDevice* device = serialProvider()->create();
    auto* typed = dynamic_cast<korva_f*>(device);
    // Covers null as well, where the delete does nothing.
    if (typed == nullptr) {
        delete device;
        throw std::runtime_error("create() did not make a korva_f");
    }
    return DevicePtr(typed);
}

}  // namespace testsupport
