// korva-host: loads korva_f.so like the unit's host and drives one device through its lifecycle,
// printing every host operation the plug-in calls.

#include <dlfcn.h>

#include <iostream>
#include <memory>
#include <string>

#include <json/value.h>

#include "host/provider.h"
#include "host/smd_sp_device.h"
#include "host/standin/host_observer.h"
#include "host/standin/plugin_library.h"

namespace {

// std::endl flushes each line, so the calls printed so far are still visible if the plug-in
// crashes.
class PrintingObserver : public standin::HostObserver {
public:
    void onHostCall(const standin::HostCall& call) override
    {
        std::cout << "host: " << standin::describe(call) << std::endl;
    }
};

// korva_f.so beside this program.
std::string defaultPluginPath()
{
    // dladdr finds the file that holds this function's own address. From "/opt/bin/korva-host" the
    // result is "/opt/bin/korva_f.so"; a path without a slash falls through to the current
    // directory.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&defaultPluginPath), &info) != 0 && info.dli_fname) {
        std::string self = info.dli_fname;
        const auto slash = self.rfind('/');
        if (slash != std::string::npos) {
            return self.substr(0, slash + 1) + "korva_f.so";
        }
    }
    return "./korva_f.so";
}

int runLifecycle(const std::string& pluginPath)
{
    // Declared first so that it is destroyed last: the device and the providers run code that
    // lives in the library.
    standin::PluginLibrary library(pluginPath);
    PrintingObserver observer;
    standin::setHostObserver(&observer);

    auto providers = library.getProviders();
    std::cout << "loaded " << pluginPath << ": " << providers.size() << " provider(s)" << std::endl;
    // With no provider, at(0) throws std::out_of_range, which main() prints before returning 1.
    auto provider = std::dynamic_pointer_cast<SMDSPDeviceProvider>(providers.at(0));
    if (!provider) {
        std::cerr << "korva-host: the provider is not a serial-device provider" << std::endl;
        return 1;
    }
    std::unique_ptr<SMDSPDevice> device(provider->create());
    std::cout << "created device of type " << device->DeviceType() << std::endl;

    Json::Value settings;
    settings["appSetting"]["b_mode"] = "3";
    device->dataId_ = 1;
    std::cout << "InitSetting returned " << device->InitSetting(settings) << std::endl;
    device->RoundDone();
    std::cout << "round completed, data valid: " << std::boolalpha << device->dataValid_
              << std::endl;
    // The device is destroyed while the observer is still set, so host calls made by its
    // destructor are printed too.
    device.reset();
    standin::setHostObserver(nullptr);
    std::cout << "device destroyed" << std::endl;
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string pluginPath = defaultPluginPath();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // A final --plugin without a path fails this test and ends in the usage message. Exit code
        // 2 means bad arguments, 1 a failed run.
        if (arg == "--plugin" && i + 1 < argc) {
            pluginPath = argv[++i];
        } else if (arg != "demo") {
            std::cerr << "usage: korva-host [demo] [--plugin PATH]" << std::endl;
            return 2;
        }
    }
    try {
        return runLifecycle(pluginPath);
    } catch (const std::exception& e) {
        std::cerr << "korva-host: " << e.what() << std::endl;
        return 1;
    }
}
