#pragma once
// How the plug-in takes the text of a settings value.

#include <optional>
#include <string>

#include <json/value.h>

// A key is present when it exists and is not null. Its text is the JSON library's text form: a
// string unchanged, a number or boolean as the library writes it, so "30" and 30 read the same.
// Nothing for an absent or null value. An array or object has no text form: the JSON library
// throws, and the error ends InitSetting.
std::optional<std::string> PresentText(const Json::Value& value);

// Whether PresentText of the value throws.
bool HasNoTextForm(const Json::Value& value);
