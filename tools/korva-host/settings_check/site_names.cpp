/*
 * Warns of names that could mislead a reader of the log. Each name is decoded once into a
 * NameLook, which holds two simplified spellings, the scripts used and the first unseen character.
 * The checker draws its warnings from that and then compares the name with the earlier ones of its
 * kind, so lines are compared with lines and devices with devices. One checker must see the whole
 * site, since it remembers the names it has been given.
 */
#include "tools/korva-host/settings_check/site_names.h"

#include <cstdio>
#include <map>
#include <optional>
#include <set>

#include <boost/locale/utf.hpp>

#include "tools/korva-host/settings_check/settings_check_parts.h"
#include "tools/korva-host/text/readable_text.h"

namespace korvahost {

namespace {

using boost::locale::utf::code_point;
using Utf8 = boost::locale::utf::utf_traits<char>;

// kNone stands for digits, punctuation and scripts not told apart here, which do not count towards
// a mix. The order of the values is the order in which a std::set lists them in the warning.
enum class Script { kNone, kLatin, kGreek, kCyrillic };

Script scriptOf(code_point c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xc0 && c <= 0x24f)) {
        // The multiplication sign (U+00D7) and the division sign (U+00F7) lie inside the range of
        // accented Latin letters but are not letters.
        return c == 0xd7 || c == 0xf7 ? Script::kNone : Script::kLatin;
    }
    if (c >= 0x370 && c <= 0x3ff) return Script::kGreek;
    if (c >= 0x400 && c <= 0x52f) return Script::kCyrillic;
    return Script::kNone;
}

const char* scriptName(Script script)
{
    switch (script) {
        case Script::kLatin:
            return "Latin";
        case Script::kGreek:
            return "Greek";
        case Script::kCyrillic:
            return "Cyrillic";
        case Script::kNone:
            break;
    }
    return "";
}

// Greek and Cyrillic letters that look like a Latin one, as the Latin letter in lower case.
const std::map<code_point, char> kLookAlikes = {
    {0x391, 'a'}, {0x392, 'b'}, {0x395, 'e'}, {0x396, 'z'}, {0x397, 'h'}, {0x399, 'i'},
    {0x39a, 'k'}, {0x39c, 'm'}, {0x39d, 'n'}, {0x39f, 'o'}, {0x3a1, 'p'}, {0x3a4, 't'},
    {0x3a5, 'y'}, {0x3a7, 'x'}, {0x3bf, 'o'}, {0x3bd, 'v'}, {0x3c1, 'p'}, {0x410, 'a'},
    {0x412, 'b'}, {0x415, 'e'}, {0x41a, 'k'}, {0x41c, 'm'}, {0x41d, 'h'}, {0x41e, 'o'},
    {0x420, 'p'}, {0x421, 'c'}, {0x422, 't'}, {0x425, 'x'}, {0x406, 'i'}, {0x408, 'j'},
    {0x405, 's'}, {0x430, 'a'}, {0x435, 'e'}, {0x43e, 'o'}, {0x440, 'p'}, {0x441, 'c'},
    {0x443, 'y'}, {0x445, 'x'}, {0x456, 'i'}, {0x458, 'j'}, {0x455, 's'}, {0x501, 'd'},
    {0x4bb, 'h'}, {0x4cf, 'l'}, {0x51b, 'q'}, {0x51d, 'w'},
};

// Two names alike in skeleton can be confused; whether folded is equal too tells if case alone
// sets them apart.
struct NameLook {
    std::string folded;    // ASCII letters in lower case
    std::string skeleton;  // folded, look-alike letters as the Latin one, unseen characters out
    std::optional<code_point> unseen;
    std::set<Script> scripts;
};

// Builds both spellings code point by code point. "Pump" gives "pump" for both; written with a
// Cyrillic U+0420 for its P, it keeps that letter in folded but still has the skeleton "pump".
NameLook lookOf(const std::string& name)
{
    NameLook look;
    for (auto at = name.begin(); at != name.end();) {
        const auto start = at;
        const code_point c = Utf8::decode(at, name.end());
        if (c == boost::locale::utf::illegal || c == boost::locale::utf::incomplete) {
            // A malformed sequence is passed one byte at a time from where it began, whatever
            // decode consumed. The raw byte goes into both spellings, so names with different bad
            // bytes stay different.
            at = start + 1;
            look.folded += *start;
            look.skeleton += *start;
            continue;
        }
        const std::string same(start, at);
        // ASCII capitals alone are lowered, so names that differ in the case of other letters may
        // not match.
        const std::string lower = c >= 'A' && c <= 'Z' ? std::string(1, char(c - 'A' + 'a')) : same;
        look.folded += lower;
        if (scriptOf(c) != Script::kNone) look.scripts.insert(scriptOf(c));
        // By now the character is in folded but is kept out of skeleton, so a name with a
        // zero-width character matches the same name without it, and not as a difference of case.
        if (isInvisibleFormat(c)) {
            if (!look.unseen) look.unseen = c;
            continue;
        }
        // Looked up by the code point as written, so the table needs its own entries for capital
        // and small letters.
        const auto alike = kLookAlikes.find(c);
        look.skeleton += alike != kLookAlikes.end() ? std::string(1, alike->second) : lower;
    }
    return look;
}

std::string codePointText(code_point c)
{
    char text[16];
    // At least four digits, as code points are usually written: 0xAD gives "U+00AD".
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
    return text;
}

class NameChecker {
public:
    explicit NameChecker(Findings& findings) : findings_(findings) {}

    // One name can draw several warnings. None of them ends the check, so a faulty name is still
    // compared and remembered.
    void name(const std::string& what, const std::string& name, const std::string& place)
    {
        const NameLook look = lookOf(name);
        if (const auto problem = check::textWarning(name)) warn(place, what + " " + *problem);
        if (look.unseen) {
            warn(place, what + " holds " + codePointText(*look.unseen) +
                            ", a character not seen that reorders or hides the text around it: "
                            "logs show it escaped, other displays may show another name");
        }
        if (look.scripts.size() > 1) {
            std::string mixed;
            for (const Script script : look.scripts) {
                mixed += (mixed.empty() ? "" : " and ") + std::string(scriptName(script));
            }
            warn(place, what + " mixes " + mixed +
                            " letters: it may look like a name it is not (a Cyrillic \"е\" for "
                            "\"e\")");
        }
        alike(what, name, look, place);
    }

private:
    void alike(const std::string& what, const std::string& name, const NameLook& look,
               const std::string& place)
    {
        // Kept by the words that also open the warning, so all calls for one kind of name must
        // pass the same text.
        auto& seen = seen_[what];
        for (const auto& [other, otherLook] : seen) {
            // Identical names are passed over here: this looks for names that differ but do not
            // seem to.
            if (other == name || otherLook.skeleton != look.skeleton) continue;
            const char* how = otherLook.folded == look.folded
                                  ? "differ only in case"
                                  : "differ only in letters of another script that look the "
                                    "same, or in characters not seen";
            warn(place, what + " looks like \"" + other + "\": the two " + how +
                            ", and a person reading the log cannot tell them apart");
            // One warning a name is enough, against the earliest that looks like it.
            break;
        }
        // Added after the loop, because growing the vector while it is being walked would
        // invalidate the iteration.
        seen.emplace_back(name, look);
    }

    void warn(const std::string& place, const std::string& text)
    {
        findings_.push_back({Severity::Warning, place, text});
    }

    Findings& findings_;
    std::map<std::string, std::vector<std::pair<std::string, NameLook>>> seen_;
};

}  // namespace

void checkSiteNames(const SiteFile& site, Findings& findings)
{
    NameChecker checker(findings);
    for (const SiteLine& line : site.lines) {
        checker.name("the line's name", line.name, line.place + " " + line.name);
        for (const SiteDevice& device : line.devices) {
            checker.name("the device's name", device.name, device.place + " " + device.name);
        }
    }
}

}  // namespace korvahost
