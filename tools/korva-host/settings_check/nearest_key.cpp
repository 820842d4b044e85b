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

// Whether every character of `part` stands in `whole`, in its order.
bool inOrder(const std::string& part, const std::string& whole)
{
    std::size_t at = 0;
    for (const char c : whole) {
        if (at < part.size() && part[at] == c) ++at;
    }
    return at == part.size();
}

// A word shortened or run on: one holds the other's letters in order, and they are at least
// half of it and three or more ("timout" in "timeoutMs", "baud" in "baudrate").
bool shortenedOrRunOn(const std::string& a, const std::string& b)
{
    const std::string& shorter = a.size() < b.size() ? a : b;
    const std::string& longer = a.size() < b.size() ? b : a;
    return shorter.size() >= 3 && 2 * shorter.size() >= longer.size() && inOrder(shorter, longer);
}

}  // namespace

std::optional<std::string> nearestKey(const std::string& name, const std::set<std::string>& known)
{
    const std::size_t allowed = std::max<std::size_t>(2, name.size() / 4);
    const std::string lowName = lowered(name);
    std::optional<std::string> best;
    std::size_t bestDistance = 0;
    bool tied = false;
    for (const std::string& key : known) {
        // Out of reach by their lengths alone: no need to measure (a long name costs nothing).
        const std::size_t apart =
            name.size() > key.size() ? name.size() - key.size() : key.size() - name.size();
        if (apart > allowed &&
            2 * std::min(name.size(), key.size()) < std::max(name.size(), key.size())) {
            continue;
        }
        const std::string lowKey = lowered(key);
        const std::size_t distance = editDistance(lowName, lowKey);
        const bool slip = distance <= allowed && distance < name.size();
        if (!slip && !shortenedOrRunOn(lowName, lowKey)) continue;
        if (best && distance == bestDistance) {
            tied = true;
        } else if (!best || distance < bestDistance) {
            best = key;
            bestDistance = distance;
            tied = false;
        }
    }
    if (tied) return std::nullopt;
    return best;
}

std::string didYouMean(const std::string& name, const std::set<std::string>& known)
{
    const auto nearest = nearestKey(name, known);
    return nearest ? "; did you mean \"" + *nearest + "\"?" : "";
}

}  // namespace korvahost::check
