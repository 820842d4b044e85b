/*
 * Turns the text of a fault into a UnitFault and back, both through one table of names. Parsing
 * splits the text into words, finds the name, checks how many words follow it and then the
 * number's range, so a UnitFault is returned only when the whole text fits. Errors are
 * std::invalid_argument with a message that continues a sentence the caller begins.
 */
#include "tools/korva-host/simulator/unit_fault.h"

#include <charconv>
#include <sstream>
#include <vector>

namespace simulated {

namespace {

struct FaultName {
    const char* name;
    UnitFault::Kind kind;
};

// A kind without a row here could not be parsed and would be told as "none" by unitFaultText().
constexpr FaultName kNames[] = {
    {"none", UnitFault::Kind::None},       {"silent", UnitFault::Kind::Silent},
    {"late", UnitFault::Kind::Late},       {"exception", UnitFault::Kind::Exception},
    {"garbage", UnitFault::Kind::Garbage}, {"truncate", UnitFault::Kind::Truncate},
    {"babble", UnitFault::Kind::Babble},
};

std::vector<std::string> words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> parts;
    for (std::string word; in >> word;) parts.push_back(word);
    return parts;
}

int wholeNumber(const std::string& text, int low, int high, const std::string& what)
{
    int number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The end check refuses trailing characters, as in "400ms", where parsing stops at the m; a
    // number too large for an int sets error instead.
    if (error != std::errc() || end != text.data() + text.size() || number < low || number > high) {
        throw std::invalid_argument("is not a fault: " + what + " is a whole number from " +
                                    std::to_string(low) + " to " + std::to_string(high) +
                                    ", not \"" + text + "\"");
    }
    return number;
}

}  // namespace

const char* unitFaultForms()
{
    return "none, silent, late MS, exception CODE, garbage, truncate or babble";
}

UnitFault unitFaultFrom(const std::string& text)
{
    const std::vector<std::string> parts = words(text);
    const FaultName* named = nullptr;
    for (const FaultName& name : kNames) {
        // Blank text has no words, leaves named null and so gets the message that lists the forms.
        if (!parts.empty() && parts[0] == name.name) named = &name;
    }
    if (named == nullptr) {
        throw std::invalid_argument(std::string("is not a fault: it is ") + unitFaultForms());
    }
    UnitFault fault;
    fault.kind = named->kind;
    const bool takesNumber =
        fault.kind == UnitFault::Kind::Late || fault.kind == UnitFault::Kind::Exception;
    // Both "late" and "silent 5" stop here. The check also guarantees that parts[1] exists where
    // it is read below.
    if (parts.size() != (takesNumber ? 2u : 1u)) {
        throw std::invalid_argument(std::string("is not a fault: \"") + named->name + "\" takes " +
                                    (fault.kind == UnitFault::Kind::Late        ? "MS"
                                     : fault.kind == UnitFault::Kind::Exception ? "CODE"
                                                                                : "nothing") +
                                    " after it");
    }
    if (fault.kind == UnitFault::Kind::Late) {
        fault.lateMs = wholeNumber(parts[1], 1, kMaxLateMs, "MS");
    } else if (fault.kind == UnitFault::Kind::Exception) {
        // The upper bound is the largest code that fits the reply's single byte.
        fault.exceptionCode = wholeNumber(parts[1], 1, 255, "CODE");
    }
    return fault;
}

std::string unitFaultText(const UnitFault& fault)
{
    for (const FaultName& name : kNames) {
        if (name.kind != fault.kind) continue;
        if (fault.kind == UnitFault::Kind::Late) {
            return std::string(name.name) + " " + std::to_string(fault.lateMs);
        }
        if (fault.kind == UnitFault::Kind::Exception) {
            return std::string(name.name) + " " + std::to_string(fault.exceptionCode);
        }
        return name.name;
    }
    return "none";
}

}  // namespace simulated
