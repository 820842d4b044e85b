// The library's one exported entry. Every call makes a new provider; nothing is cached.

#include <memory>
#include <vector>

#include "plugin/korva_f_provider.h"

// The host looks the entry up by its unmangled name and calls it as the C++ function it is.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wreturn-type-c-linkage"
#endif

extern "C" std::vector<std::shared_ptr<Provider>> get_providers()
{
    std::vector<std::shared_ptr<Provider>> providers;
    providers.push_back(std::make_shared<korva_fProvider>());
    return providers;
}
