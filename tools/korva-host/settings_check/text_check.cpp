// Bytes in ids, names and keys that the plug-in passes on as they are but that a reader of
// them may not: a NUL byte ends the text for anything that takes it as a C string, and bytes
// that are not UTF-8 are no text for JSON or for the host's display.

#include <boost/locale/utf.hpp>

#include "tools/korva-host/settings_check/settings_check_parts.h"

namespace korvahost::check {

std::optional<std::string> textWarning(const std::string& text)
{
    if (text.find('\0') != std::string::npos) {
        return std::string(
            "holds a NUL byte: the plug-in keeps it, but whatever takes the text as a C string "
            "sees only the part before it");
    }
    // The same decoder as jsonString's: it refuses stray continuation bytes, cut-off
    // sequences, overlong forms, surrogates and code points above U+10FFFF.
    using Utf8 = boost::locale::utf::utf_traits<char>;
    for (auto at = text.begin(); at != text.end();) {
        const auto start = at;
        const boost::locale::utf::code_point decoded = Utf8::decode(at, text.end());
        if (decoded == boost::locale::utf::illegal || decoded == boost::locale::utf::incomplete) {
            return "holds bytes that are not UTF-8 (at byte " +
                   std::to_string(start - text.begin()) +
                   "): the plug-in passes them on unchanged, but they are no text for JSON or "
                   "for the host's display";
        }
    }
    return controlCharacterWarning(text);
}

}  // namespace korvahost::check
