// Bytes in ids, names and keys that the plug-in passes on as they are but that a reader of
// them may not: a NUL byte ends the text for anything that takes it as a C string, and bytes
// that are not UTF-8 are no text for JSON or for the host's display.

#include <cstddef>

#include "tools/host/check/settings_check_parts.h"

namespace korvahost::check {

namespace {

// The length of the well-formed UTF-8 sequence at text[at], or 0 when there is none there
// (a stray continuation byte, a truncated sequence, an overlong form, a surrogate or a code
// point above U+10FFFF).
std::size_t utf8SequenceAt(const std::string& text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return 1;
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || lead == 0xC0 || lead == 0xC1) return 0;
    if (at + length > text.size()) return 0;
    unsigned long codePoint = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        codePoint = (codePoint << 6) | (byte(at + i) & 0x3F);
    }
    const unsigned long smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (codePoint < smallest[length] || codePoint > 0x10FFFF ||
        (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        return 0;
    }
    return length;
}

}  // namespace

std::optional<std::string> textWarning(const std::string& text)
{
    if (text.find('\0') != std::string::npos) {
        return std::string(
            "holds a NUL byte: the plug-in keeps it, but whatever takes the text as a C string "
            "sees only the part before it");
    }
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = utf8SequenceAt(text, at);
        if (length == 0) {
            return "holds bytes that are not UTF-8 (at byte " + std::to_string(at) +
                   "): the plug-in passes them on unchanged, but they are no text for JSON or "
                   "for the host's display";
        }
        at += length;
    }
    return std::nullopt;
}

}  // namespace korvahost::check
