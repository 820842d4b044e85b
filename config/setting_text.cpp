/*
 * Separates null settings from those with text; an empty string still counts as present.
 */
#include "config/setting_text.h"

std::optional<std::string> PresentText(const Json::Value& value)
{
    if (value.isNull()) {
        return std::nullopt;
    }
    return value.asString();
}

bool HasNoTextForm(const Json::Value& value)
{
    return value.isArray() || value.isObject();
}
