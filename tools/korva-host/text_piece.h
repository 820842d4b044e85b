#pragma once
// A piece of a text from a file someone else wrote, as a message may quote it: at most a few
// dozen bytes (a file named by mistake, a password file among them, is not shown), control
// bytes escaped so that the message stays one readable line.

#include <string>

namespace korvahost {

// The text's first maxBytes bytes (not splitting a UTF-8 character), with "..." when it is
// longer; bytes below 0x20 and 0x7F as \xNN.
std::string textPiece(const std::string& text, std::size_t maxBytes = 32);

}  // namespace korvahost
