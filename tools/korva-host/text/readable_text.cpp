/*
 * Escapes text in one pass: runs of printable ASCII are copied whole, and whatever stops a run, a
 * byte or a decoded UTF-8 character, is then copied or escaped on its own. Quoting only cuts and
 * marks the raw text, so it comes before escaping; the other way round, the limit would count
 * escape characters and a cut could split an escape.
 */
#include "tools/korva-host/text/readable_text.h"

#include <algorithm>
#include <cstdio>

#include <boost/locale/utf.hpp>

namespace korvahost {

namespace {

using Utf8 = boost::locale::utf::utf_traits<char>;

void appendHex(std::string& out, const char* form, unsigned value)
{
    char escaped[16];
    std::snprintf(escaped, sizeof escaped, form, value);
    out += escaped;
}

bool malformed(boost::locale::utf::code_point decoded)
{
    return decoded == boost::locale::utf::illegal || decoded == boost::locale::utf::incomplete;
}

// C1 controls, which some terminals obey as ESC sequences.
bool isC1Control(boost::locale::utf::code_point c)
{
    // Asked only about characters decoded from a byte of 0x80 or above, so the lower bound of
    // U+0080 is already given; an ASCII character would pass this test too.
    return c < 0xa0;
}

}  // namespace

bool isInvisibleFormat(std::uint32_t c)
{
    return c == 0x061c || c == 0x180e || (c >= 0x200b && c <= 0x200f) ||
           (c >= 0x202a && c <= 0x202e) || (c >= 0x2060 && c <= 0x2064) ||
           (c >= 0x2066 && c <= 0x2069) || c == 0xfeff;
}

namespace {

// Whether a byte is written as it is without a look at what follows it.
bool plainByte(unsigned char byte)
{
    // The backslash is left out so that it gets doubled: a backslash and an n in the text print as
    // \\n, a real line feed as \n.
    return byte >= 0x20 && byte < 0x7f && byte != '\\';
}

}  // namespace

std::string readableText(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    appendReadableText(out, text);
    return out;
}

void appendReadableText(std::string& out, const std::string& text)
{
    for (auto at = text.begin(); at != text.end();) {
        // A run of plain bytes goes over at once.
        const auto plainEnd = std::find_if_not(
            at, text.end(), [](char c) { return plainByte(static_cast<unsigned char>(c)); });
        out.append(at, plainEnd);
        at = plainEnd;
        if (at == text.end()) break;
        const auto byte = static_cast<unsigned char>(*at);
        if (byte >= 0x80) {
            // Decoding moves a copy, because a failed decode may already have passed good bytes.
            // For C3 41, only C3 is escaped and the walk resumes at 41, giving \xc3A.
            auto next = at;
            const boost::locale::utf::code_point decoded = Utf8::decode(next, text.end());
            if (malformed(decoded)) {
                appendHex(out, "\\x%02x", byte);
                ++at;
            } else if (isC1Control(decoded) || isInvisibleFormat(decoded)) {
                appendHex(out, "\\u%04x", decoded);
                at = next;
            } else {
                out.append(at, next);
                at = next;
            }
            continue;
        }
        switch (byte) {
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                if (byte < 0x20 || byte == 0x7f) {
                    appendHex(out, "\\x%02x", byte);
                } else {
                    out += static_cast<char>(byte);
                }
        }
        ++at;
    }
}

std::string quoted(const std::string& text, std::size_t limit)
{
    // The limit counts the text's own bytes, not the quotes or the mark.
    if (text.size() <= limit) {
        return "\"" + text + "\"";
    }
    // Cut before the character that would go past the limit, not inside it.
    auto at = text.begin();
    while (at != text.end()) {
        auto next = at;
        // A malformed byte counts as one character, as it does when escaped. With limit 4, "abc中"
        // (6 bytes) stops before 中, which would end at 6, and the mark reports 3 more bytes.
        if (malformed(Utf8::decode(next, text.end()))) next = at + 1;
        if (static_cast<std::size_t>(next - text.begin()) > limit) break;
        at = next;
    }
    const std::size_t kept = static_cast<std::size_t>(at - text.begin());
    return "\"" + text.substr(0, kept) + "\"…(" + std::to_string(text.size() - kept) +
           " more bytes)";
}

}  // namespace korvahost
