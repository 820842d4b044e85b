#pragma once
// The provider the host asks for korva_f devices.

#include "host/provider.h"

class korva_fProvider : public SMDSPDeviceProvider {
public:
    ~korva_fProvider() override;
    // A new device with all defaults; the caller owns it and deletes it through its base.
    SMDSPDevice* create() const override;
};
