// Control characters in ids, names and keys: the plug-in passes them on as they are, into the
// host's log lines, alarm texts and displays, where a line end starts a line that seems to
// come from elsewhere and an ESC sequence drives the reader's terminal.

#include <cstdio>

#include <boost/locale/utf.hpp>

#include "tools/korva-host/settings_check/settings_check_parts.h"

namespace korvahost::check {

std::optional<std::string> controlCharacterWarning(const std::string& text)
{
    using Utf8 = boost::locale::utf::utf_traits<char>;
    for (auto at = text.begin(); at != text.end();) {
        const auto start = at;
        const boost::locale::utf::code_point decoded = Utf8::decode(at, text.end());
        if (decoded == boost::locale::utf::illegal || decoded == boost::locale::utf::incomplete) {
            at = start + 1;  // not UTF-8: textWarning's finding
            continue;
        }
        // NUL has a warning of its own.
        const bool control = (decoded > 0 && decoded < 0x20) || (decoded >= 0x7f && decoded < 0xa0);
        if (control) {
            char code[8];
            std::snprintf(code, sizeof code, decoded < 0x80 ? "0x%02x" : "U+%04X",
                          static_cast<unsigned>(decoded));
            return std::string("holds the control character ") + code + " (at byte " +
                   std::to_string(start - text.begin()) +
                   "): the plug-in passes it on unchanged into the host's log lines and alarm "
                   "texts, where it can start a line of its own or drive the reader's terminal";
        }
    }
    return std::nullopt;
}

}  // namespace korvahost::check
