#pragma once
// A reading written as text (a cell of a recording, an item of a test's series) as the host
// stores it in the device's JSON data: a number, a boolean or a text, or a NaN or an infinity
// for a read that failed (which the host takes out of the data; see completeRound).

#include <stdexcept>
#include <string>

#include <json/value.h>

namespace korvahost {

// A reading that cannot be stored; the message follows the quoted text ("\"4O\" is not ...").
class ReadingTextError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// Written without quotes: true or false; nan, inf or -inf (a failed read); a decimal number,
// also in exponent form (1e10), that a single-precision float holds. Anything else, hexadecimal
// among it, is refused: a slip such as 4O must not pass as a text.
Json::Value unquotedReading(const std::string& text);

// Written in double quotes: a text, except one that is a number with a decimal comma ("29,5"),
// which is refused rather than handed over as a text the plug-in would skip.
Json::Value quotedReading(const std::string& text);

// Whether the text is a decimal number as unquotedReading reads one (in range or not).
bool isDecimalNumber(const std::string& text);

}  // namespace korvahost
