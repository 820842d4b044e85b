// Loads korva_f.so the way the unit's host does: by path with dlopen, the entry by name, the
// provider converted to the serial-device provider kind, devices created and deleted through
// the host's base. Nothing of the plug-in is linked into this program.

#include <dlfcn.h>

#include <memory>
#include <typeinfo>

#include <gtest/gtest.h>

#include "host/provider.h"
#include "host/smd_sp_device.h"
#include "host/standin/plugin_library.h"

namespace {

const std::type_info* exportedTypeInfo(const char* mangledName)
{
    void* self = dlopen(KORVA_F_PLUGIN_PATH, RTLD_NOW | RTLD_NOLOAD);
    if (self == nullptr) {
        return nullptr;
    }
    const auto* info = static_cast<const std::type_info*>(dlsym(self, mangledName));
    dlclose(self);
    return info;
}

}  // namespace

TEST(PluginLoad, HostLoadsCreatesAndDeletesDevices)
{
    ASSERT_EQ(dlopen(KORVA_F_PLUGIN_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr)
        << "the plug-in must not be mapped before the host loads it";
    {
        standin::PluginLibrary library(KORVA_F_PLUGIN_PATH);
        auto providers = library.getProviders();
        ASSERT_EQ(providers.size(), 1u);

        auto serial = std::dynamic_pointer_cast<SMDSPDeviceProvider>(providers[0]);
        ASSERT_TRUE(serial);

        // The concrete provider's type information is exported by the library itself.
        const std::type_info* providerType = exportedTypeInfo("_ZTI15korva_fProvider");
        ASSERT_NE(providerType, nullptr);
        EXPECT_TRUE(typeid(*providers[0]) == *providerType);
        const std::type_info* deviceType = exportedTypeInfo("_ZTI7korva_f");
        ASSERT_NE(deviceType, nullptr);

        for (int i = 0; i < 3; ++i) {
            SMDSPDevice* device = serial->create();
            ASSERT_NE(device, nullptr);
            EXPECT_TRUE(typeid(*device) == *deviceType);
            EXPECT_EQ(device->DeviceType(), "korva_f");
            delete device;
        }
        providers.clear();
        serial.reset();
    }
}
