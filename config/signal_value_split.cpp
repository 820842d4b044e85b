/*
 * Cuts an entry's text in two by position alone.
 */
#include "config/signal_value_split.h"

SignalIdAndName SplitSignalValue(const std::string& text)
{
    const std::string::size_type comma = text.find(',');
    if (comma == std::string::npos) {
        return {text, text};
    }
    // For "A," comma + 1 equals the size, which substr accepts, giving an empty name.
    return {text.substr(0, comma), text.substr(comma + 1)};
}
