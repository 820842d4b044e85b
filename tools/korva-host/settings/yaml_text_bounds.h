#pragma once
// YAML text looked at before yaml-cpp builds a node of it, so that no file can take more
// memory or time than a hand-written one needs and nothing in it is dropped without a word:
// no NUL byte, lines of bounded length, one document, no key twice in one mapping, nesting and
// nodes (aliases counted as the nodes they repeat) within bounds.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace korvahost {

struct YamlTextLimits {
    const char* file;  // what the messages call the file: "a test file", "a site file"
    std::size_t maxLineBytes;
    std::uint64_t maxNodes;  // with every alias expanded, as a reader walks them
    int maxDepth;
};

class YamlTextError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws YamlTextError "PATH:LINE:COLUMN: what" for the first of: a NUL byte, a line longer
// than limits.maxLineBytes, YAML that does not parse, a second document, a key given twice in
// one mapping, nesting deeper than limits.maxDepth, more than limits.maxNodes nodes when the
// aliases are expanded, an alias inside the node it names.
void checkYamlText(const std::string& text, const std::string& path, const YamlTextLimits& limits);

// "PATH:LINE:COLUMN" of the byte at offset in text, both counted from 1.
std::string textPlace(const std::string& path, const std::string& text, std::size_t offset);

}  // namespace korvahost
