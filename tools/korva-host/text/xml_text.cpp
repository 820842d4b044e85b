/*
 * Makes text fit for XML in one pass: ASCII bytes are chosen by a switch, and longer sequences are
 * decoded and then copied, replaced or escaped. Both public functions share this walk and differ
 * only in the place they pass, which decides how double quotes, tabs and line feeds come out.
 */
#include "tools/korva-host/text/xml_text.h"

#include <cstdio>

#include <boost/locale/utf.hpp>

namespace korvahost {

namespace {

using Utf8 = boost::locale::utf::utf_traits<char>;

enum class Place { kContent, kAttribute };

void appendEscape(std::string& out, const char* form, unsigned value)
{
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, form, value);
    out += escaped;
}

// One ASCII byte: an entity, a character reference, a visible escape or itself.
void appendAscii(std::string& out, unsigned char byte, Place place)
{
    switch (byte) {
        case '&':
            out += "&amp;";
            return;
        case '<':
            out += "&lt;";
            return;
        case '>':
            // XML forbids a bare "]]>" in element text, so this one is escaped as well.
            out += "&gt;";
            return;
        case '"':
            out += place == Place::kAttribute ? "&quot;" : "\"";
            return;
        case '\r':
            out += "&#13;";
            return;
        case '\n':
        case '\t':
            if (place == Place::kAttribute) {
                // A line feed becomes &#10; and a tab &#9;.
                appendEscape(out, "&#%u;", byte);
            } else {
                out += static_cast<char>(byte);
            }
            return;
        default:
            if (byte < 0x20) {
                appendEscape(out, "\\x%02x", byte);
            } else {
                out += static_cast<char>(byte);
            }
    }
}

std::string xmlText(const std::string& text, Place place)
{
    std::string out;
    out.reserve(text.size());
    for (auto at = text.begin(); at != text.end();) {
        const auto byte = static_cast<unsigned char>(*at);
        if (byte < 0x80) {
            appendAscii(out, byte, place);
            ++at;
            continue;
        }
        auto next = at;
        const boost::locale::utf::code_point decoded = Utf8::decode(next, text.end());
        if (decoded == boost::locale::utf::illegal || decoded == boost::locale::utf::incomplete) {
            out += "\xEF\xBF\xBD";  // U+FFFD
            // Steps one byte, not to where decoding stopped, so no markup character is swallowed:
            // E4 B8 followed by < gives two U+FFFD and then &lt;.
            ++at;
        } else if (decoded == 0xfffe || decoded == 0xffff) {
            appendEscape(out, "\\u%04X", decoded);
            at = next;
        } else {
            out.append(at, next);
            at = next;
        }
    }
    return out;
}

}  // namespace

std::string xmlContent(const std::string& text)
{
    return xmlText(text, Place::kContent);
}

std::string xmlAttribute(const std::string& text)
{
    return xmlText(text, Place::kAttribute);
}

}  // namespace korvahost
