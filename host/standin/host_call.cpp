/*
 * Turns host call records into one line of readable text. describe() hands each argument to
 * ArgWriter, whose overload for the argument's type decides how it is written, while hexText()
 * gives the form in which byte blocks are carried as text arguments.
 */
#include "host/standin/host_call.h"

#include <sstream>

namespace standin {

std::string hexText(const unsigned char* bytes, std::size_t length)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(length * 2);
    for (std::size_t i = 0; i < length; ++i) {
        // High half first: the byte 0x1f becomes "1f".
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 0x0f]);
    }
    return text;
}

namespace {

struct ArgWriter {
    std::ostringstream& out;
    void operator()(bool value) const { out << (value ? "true" : "false"); }
    void operator()(std::int64_t value) const { out << value; }
    void operator()(float value) const { out << shortestFloatText(value); }
    void operator()(const std::string& value) const { out << '"' << value << '"'; }
    void operator()(const std::vector<std::int64_t>& values) const
    {
        out << '[';
        for (std::size_t i = 0; i < values.size(); ++i) {
            out << (i ? ", " : "") << values[i];
        }
        out << ']';
    }
};

}  // namespace

std::string describe(const HostCall& call)
{
    std::ostringstream out;
    out << call.name << '(';
    for (std::size_t i = 0; i < call.args.size(); ++i) {
        if (i) {
            out << ", ";
        }
        // The type held picks the form: the integer 5 gives 5, the text 5 gives "5" in quotes.
        std::visit(ArgWriter{out}, call.args[i]);
    }
    out << ')';
    return out.str();
}

}  // namespace standin
