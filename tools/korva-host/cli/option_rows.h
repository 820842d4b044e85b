#pragma once
// An option of a command, declared as one row: its name, its value as the help calls it (none
// for a flag), its help line and what taking a value does. Each command declares its rows bound
// to its own options struct, as git's commands declare OPT_BOOL(...) rows bound to their own
// variables; the parser (cli/command_call.h), the command's --help and the check of the manual
// page (tests/help_and_manual.cmake) all come from them. The helpers make the row of each kind
// of value, and each kind refuses a value in the same words for every option of that kind.

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace korvahost {

struct OptionRow {
    std::string name;   // "--settings"
    std::string value;  // what the help calls the value ("FILE"); empty: a flag
    // The help line; '\n' breaks it, and the help indents what follows under the first line.
    // Empty: the option is explained on the line before (as --parity under --baud).
    std::string help;
    // Stores the value (empty for a flag) where the row is bound; throws UsageError for a value
    // it cannot take.
    std::function<void(const std::string& value)> take;

    bool takesValue() const { return !value.empty(); }
};

using OptionRows = std::vector<OptionRow>;

// The row of that name, or nullptr.
const OptionRow* findOption(const OptionRows& rows, const std::string& name);

// Given, `to` is true.
OptionRow flag(const char* name, bool& to, const char* help);

// A text or a path, stored as given.
OptionRow text(const char* name, const char* value, std::string& to, const char* help);

// A path, stored as given; an empty one names nothing and is refused, so that an option given
// an empty path is not taken for one not given: --junit takes a path, not "".
OptionRow path(const char* name, const char* value, std::string& to, const char* help);

// A text or a path each time the option is given, added to `to`.
OptionRow textEach(const char* name, const char* value, std::vector<std::string>& to,
                   const char* help);

// A finite number; anything else is refused: --scale takes a number, not "x".
OptionRow number(const char* name, const char* value, double& to, const char* help);

// The one way korva-host reads an integer, from the command line, a command on standard input,
// a site file or a test file: decimal digits without a leading 0 (but for 0 itself), a minus
// sign before them for a negative one, and nothing else. "0x10", "016", "+5", " 5" and "5 " are
// no integer: YAML 1.1 readers (Python's, the schema's validators) take 0x10 as 16 and 016 as 14,
// C's strtol 016 as 14, so a file or a line is never read two ways. Nothing when the text is not
// one, or not one a long long holds.
std::optional<long long> decimalInteger(const std::string& text);
// For a refusal of `text` that looks like an integer written another way (hex, a leading 0 or
// +): " (an integer is written in decimal digits, without 0x, a leading 0 or +)"; else "".
std::string integerHint(const std::string& text);

// The text as an integer from low to high (decimalInteger); anything else is refused: --rounds
// takes an integer from 1 to 1000000000, not "zero".
long long integerFrom(const std::string& option, const std::string& text, long long low,
                      long long high);

// What a row stores into a target of this type: the type itself, or what an optional holds.
template <class Target>
struct StoredAs {
    using type = Target;
};
template <class T>
struct StoredAs<std::optional<T>> {
    using type = T;
};

// An integer from low to high (integerFrom), into an integer or an optional one.
template <class Target>
OptionRow integer(const char* name, const char* value, Target& to, long long low, long long high,
                  const char* help)
{
    return {
        name, value, help, [&to, option = std::string(name), low, high](const std::string& text) {
            to = static_cast<typename StoredAs<Target>::type>(integerFrom(option, text, low, high));
        }};
}

// One of a few texts, and what each stands for.
template <class T>
struct Choice {
    const char* text;
    T stored;
};

// The row of a choice among `texts`: its value is shown as "A|B|C", and anything else is
// refused: --parity takes N, E or O, not "X". `store` is given the index of the text chosen.
OptionRow choiceRow(const char* name, std::vector<std::string> texts, const char* help,
                    std::function<void(std::size_t)> store);

// One of the choices' texts, into `to` (or into the optional `to`) as what it stands for.
template <class Target>
OptionRow choice(const char* name, Target& to,
                 std::initializer_list<Choice<typename StoredAs<Target>::type>> choices,
                 const char* help)
{
    using Stored = typename StoredAs<Target>::type;
    std::vector<std::string> texts;
    std::vector<Stored> stored;
    for (const auto& each : choices) {
        texts.emplace_back(each.text);
        stored.push_back(each.stored);
    }
    return choiceRow(name, std::move(texts), help,
                     [&to, stored](std::size_t chosen) { to = stored[chosen]; });
}

}  // namespace korvahost
