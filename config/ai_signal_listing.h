#pragma once
// The log listing of the AI map after a signal-map file has been read.

#include <cstdint>

#include "config/signal_map.h"

// "AI <data id>", then one "first:<key> second:<id> name:<name>" line per entry in key order.
void WriteAiSignalListing(std::uint32_t dataId, const AiSignalMap& aiSignals);
