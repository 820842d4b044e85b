/*
 * Finds what strict JSON refuses in a text that a more lenient reader has accepted. A single
 * forward scan steps over strings, comments and numbers as whole units, so that a slash or comma
 * inside a string is not taken for syntax. It keeps one record per kind, with the first offset and
 * a count of the rest. The other functions turn a record into words and its offset into a line and
 * column.
 */
#include "tools/korva-host/settings_check/strict_json.h"

#include <algorithm>
#include <cstdio>

#include <boost/locale/utf.hpp>

namespace korvahost::check {

namespace {

using Kind = StrictJsonDeparture::Kind;
using Utf8 = boost::locale::utf::utf_traits<char>;

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Wider than JSON on purpose of the scan: a leading '+' or '.' must begin a token for "+1" or ".5"
// to be caught whole.
bool startsNumber(char c)
{
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
}

// Signs and exponents count inside a token too, so "1e-5" is one number and "1-2" is one malformed
// one.
bool inNumber(char c)
{
    return startsNumber(c) || c == 'e' || c == 'E';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// RFC 8259's number: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool isJsonNumber(const std::string& token)
{
    std::size_t at = token.compare(0, 1, "-") == 0 ? 1 : 0;
    const auto digits = [&] {
        const std::size_t start = at;
        while (at < token.size() && isDigit(token[at])) ++at;
        return at - start;
    };
    const std::size_t whole = at;
    // "0" passes, "05" fails for its second digit, and "+1" or ".5" fail for having no digit where
    // the whole part should start. The first test guards the second, which reads a character that
    // must exist.
    if (digits() == 0 || (token[whole] == '0' && at - whole > 1)) return false;
    if (at < token.size() && token[at] == '.') {
        ++at;
        if (digits() == 0) return false;
    }
    if (at < token.size() && (token[at] == 'e' || token[at] == 'E')) {
        ++at;
        if (at < token.size() && (token[at] == '+' || token[at] == '-')) ++at;
        if (digits() == 0) return false;
    }
    // Anything left over makes the token no number, as the "-2" in "1-2".
    return at == token.size();
}

// One pass over the text outside and inside strings; the reader has parsed it, so its brackets
// and strings are closed.
class StrictScan {
public:
    // Keeps a reference, so the text must outlive the scan.
    explicit StrictScan(const std::string& text) : text_(text) {}

    std::vector<StrictJsonDeparture> run()
    {
        if (text_.compare(0, 3, "\xEF\xBB\xBF") == 0) {
            found(Kind::kByteOrderMark, 0);
            at_ = 3;
        }
        while (at_ < text_.size()) step();
        std::sort(found_.begin(), found_.end(),
                  [](const auto& a, const auto& b) { return a.offset < b.offset; });
        return found_;
    }

private:
    // Handles one token or character. Each branch must move at_ forward, or run would loop for
    // ever.
    void step()
    {
        const char c = text_[at_];
        if (c == '"') {
            string();
        } else if (c == '/' && at_ + 1 < text_.size() &&
                   (text_[at_ + 1] == '/' || text_[at_ + 1] == '*')) {
            comment();
        } else if (c == ',') {
            // Remembered rather than judged: whether the comma is trailing depends on what comes
            // next.
            comma_ = at_++;
        } else if ((c == '}' || c == ']') && comma_ != std::string::npos) {
            found(Kind::kTrailingComma, comma_);
            comma_ = std::string::npos;
            ++at_;
        } else if (startsNumber(c)) {
            comma_ = std::string::npos;
            number();
        } else {
            // Blanks leave the comma pending; any other character means that something follows it.
            if (!isBlank(c)) comma_ = std::string::npos;
            ++at_;
        }
    }

    void string()
    {
        comma_ = std::string::npos;
        for (++at_; at_ < text_.size() && text_[at_] != '"';) {
            const auto byte = static_cast<unsigned char>(text_[at_]);
            if (byte == '\\') {
                // Skips the escaped character with its backslash, so that an escaped quote does
                // not end the string.
                at_ += 2;
            } else if (byte < 0x20) {
                char code[8];
                std::snprintf(code, sizeof code, "0x%02x", byte);
                found(Kind::kControlInString, at_++, code);
            } else if (byte >= 0x80) {
                utf8();
            } else {
                ++at_;
            }
        }
        ++at_;
    }

    void utf8()
    {
        auto next = text_.begin() + static_cast<std::ptrdiff_t>(at_);
        const auto decoded = Utf8::decode(next, text_.end());
        if (decoded == boost::locale::utf::illegal || decoded == boost::locale::utf::incomplete) {
            // One byte on, not to where decode stopped: a quote after a cut-off sequence must
            // still be seen as the end of the string.
            found(Kind::kNotUtf8, at_++);
            return;
        }
        at_ = static_cast<std::size_t>(next - text_.begin());
    }

    // A comment stands between tokens: a comma before it still stands before what follows.
    void comment()
    {
        found(Kind::kComment, at_);
        const bool line = text_[at_ + 1] == '/';
        const std::size_t end = text_.find(line ? "\n" : "*/", at_ + 2);
        // A line comment may end with the text instead of a newline; the scan then ends there.
        at_ = end == std::string::npos ? text_.size() : end + (line ? 1 : 2);
    }

    void number()
    {
        const std::size_t start = at_;
        while (at_ < text_.size() && inNumber(text_[at_])) ++at_;
        const std::string token = text_.substr(start, at_ - start);
        if (isJsonNumber(token)) return;
        const std::size_t digits = token[0] == '-' ? 1 : 0;
        const bool leadingZero =
            token.size() > digits + 1 && token[digits] == '0' && isDigit(token[digits + 1]);
        // "05" and "-012" are leading zeros. "+05" is a number form, since only a minus is skipped
        // before looking for the zero, and so is "1.".
        found(leadingZero ? Kind::kLeadingZero : Kind::kNumberForm, start, token);
    }

    // The scan meets the departures of one kind in text order, so the entry kept is the earliest;
    // later ones just raise its count and their tokens are dropped.
    void found(Kind kind, std::size_t offset, std::string token = "")
    {
        for (StrictJsonDeparture& departure : found_) {
            if (departure.kind == kind) {
                ++departure.more;
                return;
            }
        }
        found_.push_back({kind, offset, std::move(token), 0});
    }

    const std::string& text_;
    std::size_t at_ = 0;
    std::size_t comma_ = std::string::npos;  // a comma with nothing but blanks after it yet
    std::vector<StrictJsonDeparture> found_;
};

}  // namespace

std::vector<StrictJsonDeparture> strictJsonDepartures(const std::string& text)
{
    return StrictScan(text).run();
}

// The token appears in the text just for numbers and control characters, the kinds recorded with
// one.
std::string describeDeparture(const StrictJsonDeparture& departure)
{
    switch (departure.kind) {
        case Kind::kByteOrderMark:
            return "a byte-order mark before the settings";
        case Kind::kComment:
            return "a comment";
        case Kind::kTrailingComma:
            return "a comma before a closing bracket";
        case Kind::kLeadingZero:
            return "the number " + departure.token + " (a leading zero)";
        case Kind::kNumberForm:
            return "the number " + departure.token + " (not a form of number JSON has)";
        case Kind::kControlInString:
            return "the control character " + departure.token + " in a string, not escaped";
        case Kind::kNotUtf8:
            return "a byte that is not UTF-8";
    }
    return "";
}

std::pair<int, int> lineAndColumnAt(const std::string& text, std::size_t offset)
{
    int line = 1;
    int column = 1;
    // An offset past the end counts as the end of the text.
    const auto end = text.begin() + static_cast<std::ptrdiff_t>(std::min(offset, text.size()));
    // Compared with < because an offset inside a multi-byte character lets the last step land
    // beyond end.
    for (auto at = text.begin(); at < end;) {
        if (*at == '\n') {
            ++line;
            column = 1;
            ++at;
            continue;
        }
        auto next = at;
        const auto decoded = Utf8::decode(next, text.end());
        const bool malformed =
            decoded == boost::locale::utf::illegal || decoded == boost::locale::utf::incomplete;
        at = malformed ? at + 1 : next;
        ++column;
    }
    return {line, column};
}

}  // namespace korvahost::check
