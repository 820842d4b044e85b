#include "host/standin/plugin_library.h"

#include <dlfcn.h>

namespace standin {

PluginLibrary::PluginLibrary(const std::string& path) : path_(path)
{
    // RTLD_NOW: an unresolved host symbol fails here, not in the middle of a polling round.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* reason = dlerror();
        throw PluginLoadError("cannot load plug-in " + path + ": " + (reason ? reason : "unknown"));
    }
    void* entry = dlsym(handle_, "get_providers");
    if (entry == nullptr) {
        dlclose(handle_);
        throw PluginLoadError("plug-in " + path + " has no get_providers entry");
    }
    getProviders_ = reinterpret_cast<GetProvidersFunction>(entry);
}

PluginLibrary::~PluginLibrary()
{
    dlclose(handle_);
}

std::vector<std::shared_ptr<Provider>> PluginLibrary::getProviders() const
{
    return getProviders_();
}

}  // namespace standin
