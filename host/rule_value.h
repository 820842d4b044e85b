#pragma once
// One value collected by the host for its batch threshold check. The plug-in never looks inside.

#include <string>

struct rule_value {
    std::string id;
    float value = 0.0f;
};
