#pragma once
// The one escaping of text for what a person reads: the readable log of run and replay, check's
// findings, test's report and every message on standard error. Texts from settings, signal
// maps, recordings, test files and the device go into those lines as they are; this is applied
// where a line is printed, so nothing a file or a device holds can end a line, start another one
// or move the terminal's cursor. The JSON outputs (the trace, check --json) escape as JSON
// instead (text/json_text.h).

#include <cstddef>
#include <cstdint>
#include <string>

namespace korvahost {

// The text with every control character visible: \n, \r, \t, \\ for a backslash, \xHH for the
// other C0 bytes, DEL and bytes that are not UTF-8, \u0085 for a C1 control (U+0080 to U+009F,
// which some terminals obey as ESC sequences), and \u202e for a character that is not seen but
// changes what is (isInvisibleFormat). Well-formed UTF-8 text (中文) is kept as it is.
std::string readableText(const std::string& text);
// The same appended to `out`, for a line built in one piece.
void appendReadableText(std::string& out, const std::string& text);

// A character that shows nothing itself and moves or hides what is around it: the bidirectional
// controls (U+202A to U+202E, U+2066 to U+2069, U+200E, U+200F, U+061C), which can make a line
// read in another order than it is written, and the zero-width ones (U+200B to U+200D, U+2060 to
// U+2064, U+180E, U+FEFF), which make two names that look alike differ.
bool isInvisibleFormat(std::uint32_t codePoint);

// The longest quote of file or device text a message holds, in bytes.
constexpr std::size_t kQuoteLimit = 80;

// A short quote, where the text may be a file named by mistake (a password file, say): a few
// dozen bytes of it are shown, not a line's worth.
constexpr std::size_t kShortQuote = 32;

// A quote of file or device text inside a message: "TEXT" in double quotes, cut after `limit`
// bytes (at a character's boundary) with the mark "…(N more bytes)". Its escaping is left to
// readableText where the message is printed.
std::string quoted(const std::string& text, std::size_t limit = kQuoteLimit);

}  // namespace korvahost
