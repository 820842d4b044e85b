#pragma once
// The host's provider classes: a plug-in returns providers, a provider makes devices.
// Inline only, so each plug-in carries their definitions and type information itself.

#include <memory>
#include <vector>

class SMDSPDevice;

class Provider {
public:
    virtual ~Provider() {}
};

// Provider of devices on a serial port.
class SMDSPDeviceProvider : public Provider {
public:
    ~SMDSPDeviceProvider() override {}
    virtual SMDSPDevice* create() const = 0;
};

// The one exported entry of a plug-in library.
using GetProvidersFunction = std::vector<std::shared_ptr<Provider>> (*)();
