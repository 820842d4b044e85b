#pragma once
// Compact JSON text for korva-host's output lines. jsoncpp's own writers print doubles with 17
// significant digits (25.300000000000001); these print the shortest text that reads back as
// the same value, and leave well-formed UTF-8 text unescaped.

#include <string>

#include <json/reader.h>
#include <json/value.h>

namespace korvahost {

// A quoted JSON string. Bytes that are not well-formed UTF-8 become U+FFFD, written "\ufffd",
// so that the line stays JSON whatever an id or a name holds; a character not seen that reorders
// or hides the text (isInvisibleFormat: U+202E) is written as its escape, "\u202e".
std::string jsonString(const std::string& text);
// The same appended to `quoted`, for a line built in one piece.
void appendJsonString(std::string& quoted, const std::string& text);

// The shortest decimal that reads back as the same single-precision value. Values that JSON
// cannot hold (nan, inf) are written as the strings "nan", "inf" and "-inf".
std::string jsonFloat(float value);

// The same for a double-precision value.
std::string jsonDouble(double value);

// Any JSON value on one line, members in jsoncpp's order (ascending names).
std::string jsonText(const Json::Value& value);

// Parses text with a reader the builder makes. False, with the problem on one line (jsoncpp's
// message, with line and column), when the text is not JSON, and also when its values are nested
// deeper than the reader's "stackLimit" (1000 by default), for which jsoncpp throws instead.
bool parseJsonText(const Json::CharReaderBuilder& builder, const std::string& text,
                   Json::Value& value, std::string& problem);

// jsoncpp's parse messages span lines ("* Line 1, Column 9\n  Syntax error: ...\n"); this is
// the same message on one line.
std::string oneLineMessage(const std::string& text);

}  // namespace korvahost
