#pragma once
// A test file's text, read and looked at before yaml-cpp builds a node of it, so that no file
// can take more memory or time than a hand-written test needs, and nothing in it is dropped
// without a word: a regular file of bounded size and line length, without NUL bytes, one YAML
// document, no key twice in one mapping, nested and expanded (aliases counted as the nodes they
// repeat) within bounds.

#include <cstddef>
#include <string>

namespace korvahost {

// A test file is written by hand: a site's many tests fit in a few hundred KiB.
constexpr std::size_t kMaxTestFileBytes = 1 << 20;
// A line holds a series: 64 KiB is some ten thousand readings.
constexpr std::size_t kMaxTestLineBytes = std::size_t{64} * 1024;
// Nodes of the file with every alias expanded, as the reader will walk them.
constexpr std::size_t kMaxTestFileNodes = 200000;
// A test file is five levels deep; a margin for aoSettings and flow forms.
constexpr int kMaxTestFileDepth = 32;

// The text of the test file at path: from a regular file only (a FIFO, device or folder is
// refused at once, without waiting for it), at most kMaxTestFileBytes. Throws TestFileError
// naming the file (and the place where the limit is passed).
std::string readTestFileText(const std::string& path);

// Throws TestFileError "PATH:LINE:COLUMN: what" for the first of: a NUL byte, a line longer
// than kMaxTestLineBytes, YAML that does not parse, a second document, a key given twice in
// one mapping, nesting deeper than kMaxTestFileDepth, more than kMaxTestFileNodes nodes when
// its aliases are expanded.
void checkTestFileText(const std::string& text, const std::string& path);

}  // namespace korvahost
