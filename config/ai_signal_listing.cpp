/*
 * Prints the map to standard output, flushing after each line; an empty map leaves just the
 * heading.
 */
#include "config/ai_signal_listing.h"

#include <iostream>

void WriteAiSignalListing(std::uint32_t dataId, const AiSignalMap& aiSignals)
{
    std::cout << "AI " << dataId << std::endl;
    for (const auto& [key, signal] : aiSignals) {
        std::cout << "first:" << key << " second:" << signal.first << " name:" << signal.second
                  << std::endl;
    }
}
