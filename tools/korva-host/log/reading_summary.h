#pragma once
// What the readable log says about the readings themselves: one compact line per round with
// each entry's value as the device holds it in its JSON data ("(not read)" for an entry not read
// that round), and for the summary, how many rounds read every entry, some, or none, and the
// entries that were never read and those whose reading cannot be right. A round the plug-in
// completes is not a round with readings: a device that refuses every register still completes its
// rounds, with nothing read.

#include <string>
#include <unordered_map>
#include <vector>

#include <json/value.h>

namespace korvahost {

class ReadingCounts;

// "readings: temp1=24.1 hum1=45 volt1=(not read)": the entries in their order, each as the last
// round read it or not, values as JSON (a fractional number as the single-precision float the
// plug-in reads).
std::string readingsLine(const ReadingCounts& counts, const Json::Value& jsonData);

class ReadingCounts {
public:
    // The entries a round is meant to read, in the order they are shown.
    void expect(std::vector<std::string> keys);
    const std::vector<std::string>& keys() const { return keys_; }

    // A round read these keys (others than the entries are not counted), and found first to
    // read these what cannot be right.
    void round(const std::vector<std::string>& readKeys,
               const std::vector<std::string>& doubtful = {});
    // Per entry, whether the last round read it.
    const std::vector<char>& lastRead() const { return lastRead_; }
    // The entries' places in keys(), in the order of their keys (a JSON object's order).
    const std::vector<std::size_t>& keysInOrder() const { return keysInOrder_; }

    int roundsAllRead() const { return allRead_; }
    int roundsSomeFailed() const { return someFailed_; }
    int roundsNothingRead() const { return nothingRead_; }
    bool anythingRead() const;
    std::vector<std::string> neverRead() const;

    // "2 with every entry read, 1 with failed reads, 0 with nothing read; never read: volt1;
    // cannot be right: iL1 (check its wordOrder/byteOrder)"
    std::string summary() const;

private:
    std::vector<std::string> keys_;
    std::unordered_map<std::string, std::size_t> places_;  // key to its entry
    std::vector<std::size_t> keysInOrder_;
    std::vector<char> lastRead_;
    std::vector<char> everRead_;
    std::vector<std::string> doubtful_;
    int allRead_ = 0;
    int someFailed_ = 0;
    int nothingRead_ = 0;
};

}  // namespace korvahost
