#pragma once
// How a signal-map entry's value text becomes a signal id and a signal name.

#include <string>

struct SignalIdAndName {
    std::string id;
    std::string name;
};

// Splits at the first comma, trimming nothing: "A,B,C" gives (A, "B,C"). A text without a comma
// is both the id and the name. ALARM entries use only the id.
SignalIdAndName SplitSignalValue(const std::string& text);
