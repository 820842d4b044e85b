/*
 * Creates korva_f devices here, so the provider's header needs no device include.
 */
#include "plugin/korva_f_provider.h"

#include "device/korva_f.h"

korva_fProvider::~korva_fProvider() = default;

SMDSPDevice* korva_fProvider::create() const
{
    return new korva_f();
}
