/*
 * Shortens a text for a message and escapes its control bytes; the limit counts bytes of the
 * input, so the escapes and the dots can make the result longer.
 */
#include "tools/korva-host/text_piece.h"

#include <cstdio>

namespace korvahost {

std::string textPiece(const std::string& text, std::size_t maxBytes)
{
    // With maxBytes 4, "ab" followed by a three-byte character is cut back from 4 to 2, giving
    // "ab...".
    std::size_t end = text.size() <= maxBytes ? text.size() : maxBytes;
    // Back off to the start of a UTF-8 character: continuation bytes are 10xxxxxx.
    while (end < text.size() && end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    std::string piece;
    for (std::size_t i = 0; i < end; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            piece += escaped;
        } else {
            piece += text[i];
        }
    }
    return end < text.size() ? piece + "..." : piece;
}

}  // namespace korvahost
