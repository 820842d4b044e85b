/*
 * Escapes text byte by byte in one pass, so a reference just written is not escaped again.
 */
#include "tools/korva-host/commands/report/html_text.h"

namespace korvahost {

std::string htmlText(const std::string& text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        // Where char is signed, the bytes of a UTF-8 sequence are negative and would pass for
        // control characters below 0x20; as unsigned they are 0x80 or more and go through
        // unchanged.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            case '\'':
                escaped += "&#39;";
                break;
            default:
                if ((byte < 0x20 && c != '\n' && c != '\t') || byte == 0x7f) {
                    escaped += "\xef\xbf\xbd";
                } else {
                    escaped += c;
                }
        }
    }
    return escaped;
}

}  // namespace korvahost
