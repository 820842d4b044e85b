#pragma once
// The device's setting entry: the working mode, then the signal-map file or the threshold
// settings, and last the host's own Modbus settings.

#include "device/uni_data_device_decl.h"

template <typename DataT, typename ProtocolBase, int DataIdArg>
int UniDataDevice<DataT, ProtocolBase, DataIdArg>::InitSetting(const Json::Value& settings)
{
    // TODO(configuration loading): working mode, signal-map file, threshold settings.
    return ProtocolBase::InitSetting(settings);
}
