#pragma once
// Text for an HTML page: everything read from a file (names, ids, keys, messages, paths) goes
// through htmlText() before it reaches the page, so that no text can become markup: the five
// characters HTML gives a meaning to are written as references, and control characters
// (which HTML forbids, and which could hide text) as the replacement character.

#include <string>

namespace korvahost {

std::string htmlText(const std::string& text);

}  // namespace korvahost
