#include "tools/korva-host/simulator/reading_profile.h"

#include <charconv>
#include <cmath>
#include <sstream>
#include <vector>

namespace simulated {

namespace {

constexpr double kPi = 3.14159265358979323846;

// A number, or true and false as 1 and 0.
double valueOf(const std::string& text, const std::string& what)
{
    if (text == "true" || text == "false") return text == "true" ? 1 : 0;
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    double value = 0;
    if (!(in >> value) || !in.eof() || !std::isfinite(value)) {
        throw std::invalid_argument("is not a profile: " + what + " is a number, not \"" + text +
                                    "\"");
    }
    return value;
}

std::int64_t wholeNumber(const std::string& text, std::int64_t low, std::int64_t high,
                         const std::string& what)
{
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || number < low || number > high) {
        throw std::invalid_argument("is not a profile: " + what + " is a whole number from " +
                                    std::to_string(low) + " to " + std::to_string(high) +
                                    ", not \"" + text + "\"");
    }
    return number;
}

// splitmix64: a value for each (seed, round) of its own, whatever was drawn before.
std::uint64_t mixed(std::uint64_t value)
{
    value += 0x9e3779b97f4a7c15ULL;
    value = (value ^ (value >> 30)) * 0xbf58476d1ce4e5b9ULL;
    value = (value ^ (value >> 27)) * 0x94d049bb133111ebULL;
    return value ^ (value >> 31);
}

struct Form {
    const char* name;
    ReadingProfile::Kind kind;
    const char* parts[3];  // what follows the name; nullptr past the last
};

constexpr Form kForms[] = {
    {"constant", ReadingProfile::Kind::Constant, {"V", nullptr, nullptr}},
    {"ramp", ReadingProfile::Kind::Ramp, {"FROM", "TO", "ROUNDS"}},
    {"step", ReadingProfile::Kind::Step, {"BEFORE", "AFTER", "ROUND"}},
    {"sine", ReadingProfile::Kind::Sine, {"MEAN", "AMPLITUDE", "PERIOD"}},
    {"noise", ReadingProfile::Kind::Noise, {"MEAN", "AMPLITUDE", "SEED"}},
};

// The third part: a count of rounds (2 at least for a ramp or a period), or a seed.
void takeThird(const Form& form, const std::string& text, ReadingProfile& profile)
{
    const std::string what = form.parts[2];
    if (profile.kind == ReadingProfile::Kind::Noise) {
        profile.seed = static_cast<std::uint64_t>(wholeNumber(text, 0, INT64_MAX, what));
        return;
    }
    const std::int64_t low = profile.kind == ReadingProfile::Kind::Step ? 1 : 2;
    profile.rounds = static_cast<int>(wholeNumber(text, low, 1000000000, what));
}

}  // namespace

const char* readingProfileForms()
{
    return "constant V, ramp FROM TO ROUNDS, step BEFORE AFTER ROUND, sine MEAN AMPLITUDE "
           "PERIOD or noise MEAN AMPLITUDE SEED";
}

ReadingProfile readingProfileFrom(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    const Form* form = nullptr;
    for (const Form& known : kForms) {
        if (!words.empty() && words[0] == known.name) form = &known;
    }
    if (form == nullptr) {
        throw std::invalid_argument(std::string("is not a profile: it is ") +
                                    readingProfileForms());
    }
    const std::size_t parts = form->parts[1] == nullptr ? 1 : 3;
    if (words.size() != parts + 1) {
        std::string usage = form->name;
        for (std::size_t i = 0; i < parts; ++i) usage += std::string(" ") + form->parts[i];
        throw std::invalid_argument("is not a profile: it is written " + usage);
    }
    ReadingProfile profile;
    profile.kind = form->kind;
    profile.first = valueOf(words[1], form->parts[0]);
    if (parts == 3) {
        profile.second = valueOf(words[2], form->parts[1]);
        takeThird(*form, words[3], profile);
    }
    return profile;
}

double ReadingProfile::valueAt(int round) const
{
    const int index = round - 1;  // from 0
    switch (kind) {
        case Kind::Constant:
            return first;
        case Kind::Ramp:
            return first + (second - first) * (index % rounds) / (rounds - 1);
        case Kind::Step:
            return round < rounds ? first : second;
        case Kind::Sine:
            return first + second * std::sin(2 * kPi * (index % rounds) / rounds);
        case Kind::Noise: {
            const std::uint64_t drawn = mixed(seed ^ mixed(static_cast<std::uint64_t>(round)));
            const double unit = static_cast<double>(drawn >> 11) / 9007199254740992.0;  // [0, 1)
            return first + second * (2 * unit - 1);
        }
        case Kind::Pulse: {
            const int place = index % rounds + 1;
            return place >= from && place <= to ? 1 : 0;
        }
    }
    return first;
}

}  // namespace simulated
