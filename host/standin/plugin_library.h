#pragma once
// Loads a device plug-in the way the unit's host does: dlopen, then get_providers by name.

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/provider.h"

namespace standin {

class PluginLoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class PluginLibrary {
public:
    // Throws PluginLoadError naming the path and the loader's reason.
    explicit PluginLibrary(const std::string& path);
    // Unloads the library: every provider and device it made must be gone by then.
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    std::vector<std::shared_ptr<Provider>> getProviders() const;

    const std::string& path() const { return path_; }

private:
    std::string path_;
    void* handle_ = nullptr;
    GetProvidersFunction getProviders_ = nullptr;
};

}  // namespace standin
