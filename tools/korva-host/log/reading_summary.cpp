/*
 * Keeps, for a list of expected entries, which ones the last round read and which were ever read,
 * and words a round's line and the closing summary from that. expect() sets the list and sizes the
 * flags, so it comes before round(), which matches the keys read against it and adds the round to
 * one of three counts. readingsLine() joins the last round's flags with the values in the JSON
 * data, so round() has to run first.
 */
#include "tools/korva-host/log/reading_summary.h"

#include <algorithm>
#include <numeric>
#include <string_view>

#include "tools/korva-host/text/json_text.h"

namespace korvahost {

namespace {

// The plug-in reads a reading as a single-precision float (asFloat): 46.8, not the double
// 46.800000000000004 the poller stored. Anything else as JSON.
std::string valueText(const Json::Value& value)
{
    return value.isDouble() ? jsonFloat(value.asFloat()) : jsonText(value);
}

}  // namespace

std::string readingsLine(const ReadingCounts& counts, const Json::Value& jsonData)
{
    const std::vector<std::string>& keys = counts.keys();
    const std::vector<char>& read = counts.lastRead();
    // Each entry's value, found by walking the data beside the keys in the same order.
    std::vector<const Json::Value*> values(keys.size(), nullptr);
    if (jsonData.isObject()) {
        auto member = jsonData.begin();
        const auto end = jsonData.end();
        // The member iterator is not reset between entries, which works only because both
        // sequences ascend by key. With hum1 and volt1 expected and hum1, temp1 and volt1 in the
        // data, the walk stops at hum1, passes temp1 and takes volt1. A member greater than the
        // entry stays put for the next one.
        for (const std::size_t entry : counts.keysInOrder()) {
            int order = 1;
            for (; member != end; ++member) {
                const char* nameEnd = nullptr;
                const char* name = member.memberName(&nameEnd);
                order = std::string_view(name, static_cast<std::size_t>(nameEnd - name))
                            .compare(keys[entry]);
                if (order >= 0) break;
            }
            if (member == end) break;
            // The flag decides, not the member's presence: a value in the data whose entry the
            // last round did not read still shows as "(not read)".
            if (order == 0 && read[entry]) values[entry] = &*member;
        }
    }
    std::string line = "readings:";
    for (std::size_t i = 0; i < keys.size(); ++i) {
        line.append(" ").append(keys[i]).append("=");
        line.append(values[i] != nullptr ? valueText(*values[i]) : "(not read)");
    }
    return line;
}

void ReadingCounts::expect(std::vector<std::string> keys)
{
    keys_ = std::move(keys);
    places_.clear();
    for (std::size_t i = 0; i < keys_.size(); ++i) places_.emplace(keys_[i], i);
    lastRead_.assign(keys_.size(), 0);
    everRead_.assign(keys_.size(), 0);
    keysInOrder_.resize(keys_.size());
    // Sorts places instead of keys, so keys_ keeps its display order: temp1, hum1, volt1 gives 1,
    // 0, 2.
    std::iota(keysInOrder_.begin(), keysInOrder_.end(), 0);
    std::sort(keysInOrder_.begin(), keysInOrder_.end(),
              [this](std::size_t a, std::size_t b) { return keys_[a] < keys_[b]; });
}

void ReadingCounts::round(const std::vector<std::string>& readKeys,
                          const std::vector<std::string>& doubtful)
{
    // Appended without a check for duplicates, so a key passed as doubtful in two rounds would be
    // listed twice in the summary.
    doubtful_.insert(doubtful_.end(), doubtful.begin(), doubtful.end());
    lastRead_.assign(keys_.size(), 0);
    std::size_t read = 0;
    for (const std::string& key : readKeys) {
        const auto place = places_.find(key);
        // A key that is no entry, or that came before in this round, is skipped, so read cannot
        // exceed the number of entries.
        if (place == places_.end() || lastRead_[place->second]) continue;
        lastRead_[place->second] = 1;
        everRead_[place->second] = 1;
        ++read;
    }
    if (read == keys_.size()) {
        ++allRead_;
    } else if (read == 0) {
        ++nothingRead_;
    } else {
        ++someFailed_;
    }
}

bool ReadingCounts::anythingRead() const
{
    return std::find(everRead_.begin(), everRead_.end(), 1) != everRead_.end();
}

std::vector<std::string> ReadingCounts::neverRead() const
{
    std::vector<std::string> never;
    for (std::size_t i = 0; i < keys_.size(); ++i) {
        if (!everRead_[i]) never.push_back(keys_[i]);
    }
    return never;
}

std::string ReadingCounts::summary() const
{
    std::string text = std::to_string(allRead_) + " with every entry read, " +
                       std::to_string(someFailed_) + " with failed reads, " +
                       std::to_string(nothingRead_) + " with nothing read";
    const auto list = [](const std::vector<std::string>& keys) {
        std::string joined;
        for (const auto& key : keys) joined += (joined.empty() ? "" : ", ") + key;
        return joined;
    };
    const auto never = neverRead();
    // Each tail is added only when it has keys to name; otherwise the text ends after the three
    // counts.
    if (!never.empty()) {
        text += "; never read: " + list(never);
    }
    if (!doubtful_.empty()) {
        text += "; cannot be right: " + list(doubtful_) +
                (doubtful_.size() == 1 ? " (check its wordOrder/byteOrder)"
                                       : " (check their wordOrder/byteOrder)");
    }
    return text;
}

}  // namespace korvahost
