/*
 * Quotes outside text and formats numbers for GnuplotScript, and stops the build if a run-time
 * string could pass as command text.
 */
#include "tools/korva-host/plot/gnuplot_script.h"

#include <cmath>
#include <type_traits>

#include "host/standin/host_call.h"

namespace korvahost {

// Text that is not a literal of this program reaches a script only through text().
static_assert(!std::is_convertible_v<std::string, GnuplotLiteral>);
static_assert(!std::is_convertible_v<const char*, GnuplotLiteral>);

std::string gnuplotQuoted(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text) {
        // Unsigned, or UTF-8 bytes from 0x80 up could be negative and become spaces.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\'') {
            quoted += "''";
        } else if (byte < 0x20 || byte == 0x7f) {
            quoted += ' ';
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

void GnuplotScript::appendNumber(float value)
{
    // Formatted as a float: widened to double, 0.1f would read 0.10000000149011612.
    script_ += std::isfinite(value) ? standin::shortestFloatText(value) : "NaN";
}

void GnuplotScript::appendNumber(double value)
{
    script_ += std::isfinite(value) ? standin::shortestDoubleText(value) : "NaN";
}

}  // namespace korvahost
