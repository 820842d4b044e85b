#pragma once
// What the readable log says about the readings themselves: one compact line per round with
// each entry's value as the device holds it in its JSON data ("(not read)" for an entry not read
// that round), and for the summary, how many rounds read every entry, some, or none, and the
// entries that were never read and those whose reading cannot be right. A round the plug-in
// completes is not a round with readings: a device that refuses every register still completes its
// rounds, with nothing read.

#include <set>
#include <string>
#include <vector>

#include <json/value.h>

namespace korvahost {

// "readings: temp1=24.1 hum1=45 volt1=(not read)": the keys in their order, values as JSON
// (a fractional number as the single-precision float the plug-in reads).
std::string readingsLine(const std::vector<std::string>& keys,
                         const std::vector<std::string>& readKeys, const Json::Value& jsonData);

class ReadingCounts {
public:
    // The entries a round is meant to read, in the order they are shown.
    void expect(std::vector<std::string> keys) { keys_ = std::move(keys); }
    const std::vector<std::string>& keys() const { return keys_; }

    // A round's keys read, and those it found first to read what cannot be right.
    void round(const std::vector<std::string>& readKeys,
               const std::vector<std::string>& doubtful = {});

    int roundsAllRead() const { return allRead_; }
    int roundsSomeFailed() const { return someFailed_; }
    int roundsNothingRead() const { return nothingRead_; }
    bool anythingRead() const { return !everRead_.empty(); }
    std::vector<std::string> neverRead() const;

    // "2 with every entry read, 1 with failed reads, 0 with nothing read; never read: volt1;
    // cannot be right: iL1 (check its wordOrder/byteOrder)"
    std::string summary() const;

private:
    std::vector<std::string> keys_;
    std::set<std::string> everRead_;
    std::vector<std::string> doubtful_;
    int allRead_ = 0;
    int someFailed_ = 0;
    int nothingRead_ = 0;
};

}  // namespace korvahost
