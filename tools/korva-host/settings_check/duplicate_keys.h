#pragma once
// Keys given twice in one object of a JSON text. jsoncpp, as the host reads settings with it,
// keeps the last value of such a key without a word; check says so.

#include <string>
#include <vector>

namespace korvahost::check {

struct DuplicateKey {
    std::string key;
    int line = 0;   // of the repeat, counted from 1
    int depth = 0;  // 1 for a key of the top-level object, 2 for one inside it, ...
};

// At most this many are listed; a text with more has a bigger problem than their number.
constexpr int kMostDuplicateKeys = 20;

// The repeats in a text that jsoncpp parses, in the order they stand.
std::vector<DuplicateKey> duplicateKeys(std::string text);

}  // namespace korvahost::check
