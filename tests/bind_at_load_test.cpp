// The plug-in is bound at load: a host process that lacks one of the host framework's symbols
// must refuse to load it, with the dynamic loader's message, even when it asks dlopen for lazy
// binding, instead of loading it and ending the whole process at the first call of the missing
// operation. Each case loads a host library (the stand-in host framework built as a shared
// library, whole or with one symbol left out of its exports) for every later load, then the
// plug-in, in a process of its own.

#include <dlfcn.h>

#include <cstdio>
#include <memory>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "host/provider.h"
#include "host/smd_sp_device.h"
#include "tests/support/test_cases.h"

namespace {

// Exit statuses of the loading process.
constexpr int kLoaded = 0;
constexpr int kRefused = 1;
constexpr int kNoHost = 2;

// Loads the host library, then the plug-in as a host that binds lazily would, and makes and
// deletes one device when the load succeeds. Says what happened on standard error.
[[noreturn]] void loadPluginAgainst(const std::string& hostLibrary)
{
    if (dlopen(hostLibrary.c_str(), RTLD_NOW | RTLD_GLOBAL) == nullptr) {
        std::fprintf(stderr, "no host library: %s\n", dlerror());
        std::_Exit(kNoHost);
    }
    void* plugin = dlopen(KORVA_F_PLUGIN_PATH, RTLD_LAZY | RTLD_LOCAL);
    if (plugin == nullptr) {
        std::fprintf(stderr, "refused: %s\n", dlerror());
        std::_Exit(kRefused);
    }
    auto getProviders = reinterpret_cast<GetProvidersFunction>(dlsym(plugin, "get_providers"));
    if (getProviders == nullptr) {
        std::fprintf(stderr, "loaded, but no get_providers\n");
        std::_Exit(kRefused);
    }
    auto providers = getProviders();
    auto serial = providers.size() == 1
                      ? std::dynamic_pointer_cast<SMDSPDeviceProvider>(providers[0])
                      : nullptr;
    SMDSPDevice* device = serial ? serial->create() : nullptr;
    if (device == nullptr) {
        std::fprintf(stderr, "loaded, but no device made\n");
        std::_Exit(kRefused);
    }
    std::fprintf(stderr, "loaded: a %s device made and deleted\n", device->DeviceType().c_str());
    delete device;
    std::_Exit(kLoaded);
}

struct HostCase : testsupport::NamedCase {
    const char* library;      // the host library's path
    int exitStatus;           // of the loading process
    const char* stderrMatch;  // what it says (a regular expression)
};

std::ostream& operator<<(std::ostream& out, const HostCase& host)
{
    return out << host.name;
}

class BindAtLoad : public testing::TestWithParam<HostCase> {};

TEST_P(BindAtLoad, PluginLoadsOnlyAgainstTheWholeHostFramework)
{
    const HostCase& host = GetParam();
    EXPECT_EXIT(loadPluginAgainst(host.library), testing::ExitedWithCode(host.exitStatus),
                host.stderrMatch);
}

INSTANTIATE_TEST_SUITE_P(Hosts, BindAtLoad,
                         testing::Values(HostCase{"WholeHost", KORVA_WHOLE_HOST, kLoaded,
                                                  "^loaded: a korva_f device made and deleted\n$"},
                                         // Called only when a command writes a register.
                                         HostCase{"HostWithoutModbusWriteRegister",
                                                  KORVA_HOST_WITHOUT_WRITE_REGISTER, kRefused,
                                                  "^refused: .*korva_f[.]so: undefined symbol: "
                                                  "_ZN8SPModbus21modbus_write_registerEii\n$"},
                                         // Called every round.
                                         HostCase{"HostWithoutSaveDeviceHistory",
                                                  KORVA_HOST_WITHOUT_SAVE_DEVICE_HISTORY, kRefused,
                                                  "^refused: .*korva_f[.]so: undefined symbol: "
                                                  "_ZN10SMDVDevice17SaveDeviceHistoryEPKhj\n$"}),
                         testsupport::CaseName());

}  // namespace
