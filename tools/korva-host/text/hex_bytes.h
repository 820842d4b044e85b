#pragma once
// Byte blocks as lowercase hex text, the form scripts and traces carry them in.

#include <optional>
#include <string>

namespace korvahost {

// The bytes of an even-length hex text (either case), or nothing if it is not one.
std::optional<std::string> bytesFromHex(const std::string& hex);

}  // namespace korvahost
