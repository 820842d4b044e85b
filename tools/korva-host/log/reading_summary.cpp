#include "tools/korva-host/log/reading_summary.h"

#include <algorithm>

#include "tools/korva-host/text/json_text.h"

namespace korvahost {

namespace {

bool contains(const std::vector<std::string>& keys, const std::string& key)
{
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// The plug-in reads a reading as a single-precision float (asFloat): 46.8, not the double
// 46.800000000000004 the poller stored. Anything else as JSON.
std::string valueText(const Json::Value& value)
{
    return value.isDouble() ? jsonFloat(value.asFloat()) : jsonText(value);
}

}  // namespace

std::string readingsLine(const std::vector<std::string>& keys,
                         const std::vector<std::string>& readKeys, const Json::Value& jsonData)
{
    std::string line = "readings:";
    for (const std::string& key : keys) {
        const bool read = contains(readKeys, key) && jsonData.isObject() && jsonData.isMember(key);
        line += " " + key + "=" + (read ? valueText(jsonData[key]) : "(not read)");
    }
    return line;
}

void ReadingCounts::round(const std::vector<std::string>& readKeys,
                          const std::vector<std::string>& doubtful)
{
    doubtful_.insert(doubtful_.end(), doubtful.begin(), doubtful.end());
    std::size_t read = 0;
    for (const std::string& key : keys_) {
        if (contains(readKeys, key)) {
            ++read;
            everRead_.insert(key);
        }
    }
    if (read == keys_.size()) {
        ++allRead_;
    } else if (read == 0) {
        ++nothingRead_;
    } else {
        ++someFailed_;
    }
}

std::vector<std::string> ReadingCounts::neverRead() const
{
    std::vector<std::string> never;
    for (const std::string& key : keys_) {
        if (everRead_.count(key) == 0) never.push_back(key);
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
