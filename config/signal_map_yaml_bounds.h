#pragma once
// How deeply a YAML text nests its sequences and mappings and how many nodes it holds, asked of
// yaml-cpp's own parser before any document is built. The parser hands over one event per node
// as it reads (no node is kept), and the count stops it at the first node past a bound, so its
// recursion never goes deeper than the nesting bound. Counting the parser's own events, rather
// than brackets and indentation, gives exactly the document YAML::Load would build: flow
// collections, block indentation, compact mappings ("[a: [b: c]]" nests four) and yaml-cpp's
// readings of unusual text (": " at the start of each line nests one more each time) alike.

#include <string>

// Throws YAML::ParserException, at the place of the first sequence or mapping nested deeper
// than kMaxSignalMapNesting or of the first node past kMaxSignalMapYamlNodes, with a message
// that names the file (path) and the bound. Errors of yaml-cpp's parser before that point
// leave as YAML::Load would raise them, since it parses the same way. Reads the first document
// only, as YAML::Load does.
void RefuseSignalMapYamlOverBounds(const std::string& text, const std::string& path);
