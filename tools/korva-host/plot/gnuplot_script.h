#pragma once
// A gnuplot script built so that nothing read from an input file can become a command: the
// script takes command text only as string literals of this program, numbers as numbers, and
// any other text (a signal name, an id) only through text(), which makes it one single-quoted
// gnuplot string. Inside single quotes gnuplot substitutes neither backquotes nor macros; a
// quote is written twice, and line ends and other control characters, which would end the
// command and start the next one, become spaces.

#include <cstddef>
#include <string>
#include <type_traits>

namespace korvahost {

// Command text written in this program; a std::string does not convert to it.
class GnuplotLiteral {
public:
    // Not explicit: a literal converts where a GnuplotLiteral is asked for.
    template <std::size_t N>
    constexpr GnuplotLiteral(const char (&text)[N]) : text_(text)
    {
    }
    const char* text() const { return text_; }

private:
    const char* text_;
};

// The single-quoted gnuplot string of any text.
std::string gnuplotQuoted(const std::string& text);

class GnuplotScript {
public:
    GnuplotScript& operator<<(GnuplotLiteral literal)
    {
        script_ += literal.text();
        return *this;
    }
    template <class Number, std::enable_if_t<std::is_arithmetic_v<Number>, int> = 0>
    GnuplotScript& operator<<(Number value)
    {
        if constexpr (std::is_same_v<Number, float>) {
            appendNumber(value);
        } else if constexpr (std::is_floating_point_v<Number>) {
            appendNumber(static_cast<double>(value));
        } else {
            script_ += std::to_string(value);
        }
        return *this;
    }
    GnuplotScript& operator<<(const GnuplotScript& part)
    {
        script_ += part.script_;
        return *this;
    }
    // Text from outside the program, as a quoted string.
    GnuplotScript& text(const std::string& text)
    {
        script_ += gnuplotQuoted(text);
        return *this;
    }

    const std::string& str() const { return script_; }

private:
    // The shortest decimal that reads back as the value; NaN (which draws nothing) for a value
    // that is not finite.
    void appendNumber(float value);
    void appendNumber(double value);

    std::string script_;
};

}  // namespace korvahost
