#include "tools/korva-host/settings_check/nearest_key.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace korvahost::check {

namespace {

std::string lowered(const std::string& text)
{
    std::string result = text;
    for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

// Levenshtein distance: insertions, deletions and replacements of one character.
std::size_t editDistance(const std::string& a, const std::string& b)
{
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace

std::optional<std::string> nearestKey(const std::string& name, const std::set<std::string>& known)
{
    const std::size_t allowed = std::max<std::size_t>(2, name.size() / 4);
    std::optional<std::string> best;
    std::size_t bestDistance = 0;
    for (const std::string& key : known) {
        // The lengths alone put it out of reach: no need to measure (a long name costs nothing).
        const std::size_t apart =
            name.size() > key.size() ? name.size() - key.size() : key.size() - name.size();
        if (apart > allowed) continue;
        const std::size_t distance = editDistance(lowered(name), lowered(key));
        if (distance <= allowed && distance < name.size() && (!best || distance < bestDistance)) {
            best = key;
            bestDistance = distance;
        }
    }
    return best;
}

std::string didYouMean(const std::string& name, const std::set<std::string>& known)
{
    const auto nearest = nearestKey(name, known);
    return nearest ? "; did you mean \"" + *nearest + "\"?" : "";
}

}  // namespace korvahost::check
