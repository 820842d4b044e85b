#pragma once
// What a settings file holds that strict JSON (RFC 8259) refuses, though the JSON reader the
// plug-in and korva-host read settings with takes it: comments, a comma before a closing
// bracket, numbers such as 05, +1 or 1., control characters unescaped in a string, bytes that are
// not UTF-8, a byte-order mark. Python's json, editors and the settings schema's validators
// refuse such a file, so check warns at the place of each kind.

#include <cstddef>
#include <string>
#include <vector>

namespace korvahost::check {

struct StrictJsonDeparture {
    enum class Kind {
        kByteOrderMark,
        kComment,
        kTrailingComma,
        kLeadingZero,
        kNumberForm,
        kControlInString,
        kNotUtf8,
    } kind;
    std::size_t offset = 0;  // of the first of its kind, in bytes
    std::string token;       // the number as written, the control character's byte
    int more = 0;            // how many more of its kind follow
};

// The departures of a text the JSON reader parsed, one per kind, in the order they first stand.
std::vector<StrictJsonDeparture> strictJsonDepartures(const std::string& text);

// What the departure is, in a warning's words: "a comment", "the number 05 (a leading zero)".
std::string describeDeparture(const StrictJsonDeparture& departure);

// The line and column of an offset, both from 1; the column counts characters (each byte that
// is not UTF-8 as one), as editors do.
std::pair<int, int> lineAndColumnAt(const std::string& text, std::size_t offset);

}  // namespace korvahost::check
