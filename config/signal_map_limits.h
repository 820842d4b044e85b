#pragma once
// What a signal-map file may be. The file is read inside the host's process, on a unit with
// little memory, so every file, however it was made, must be read in bounded memory and time.
// A real signal map holds a few hundred entries of some 40 bytes, a few KiB; a large site's
// device a few thousand. yaml-cpp builds some 500 bytes of nodes for each node of a document,
// and the shortest nodes take one byte each ("{,,,,": a null key and value from every comma),
// so the file's size alone would bound yaml-cpp only at about 1 KiB of memory a byte: the
// number of nodes is bounded as well. Together they keep InitSetting under 32 MiB on any file
// (tests/signal_map_memory_test.cpp).

#include <cstddef>

// The largest file read: room for some 12,000 entries of real length (6,000 signals with an
// alarm each), several times the largest real map.
constexpr std::size_t kMaxSignalMapFileBytes = std::size_t{512} * 1024;

// The most nodes (scalars, nulls, aliases, sequences and mappings) of a YAML file: a signal map
// has two for each entry, so 16,000 entries. Past it yaml-cpp's nodes would take more than
// 16 MiB.
constexpr std::size_t kMaxSignalMapYamlNodes = std::size_t{32} * 1024;

// The most lines of an INI file: one for each entry or section, 16,000 entries. The INI
// reader's tree and the maps take some 300 bytes a line, so about 5 MiB at most.
constexpr std::size_t kMaxSignalMapIniLines = std::size_t{16} * 1024;

// The most text yaml-cpp's parser may read ahead of the last node it has handed over. Its
// scanner holds every token of an open flow collection until a comma or the end of the
// collection, some hundred bytes a token for tokens of two or three bytes ("a: a: a: ...").
// A real signal map has a node on every line.
constexpr std::size_t kMaxSignalMapYamlLookahead = std::size_t{32} * 1024;

// The deepest nesting of YAML sequences and mappings read. A signal map nests two: the
// top-level mapping and its "AI" and "ALARM" mappings.
constexpr int kMaxSignalMapNesting = 32;

// The most text the YAML reader stores for the entries of one file (keys, signal ids and names
// together). Without aliases a file gives at most about twice its size (an id without a comma
// is the name as well) and "null" for every null node. An alias repeats the whole text of its
// anchor at each use, so without this bound a few KiB could fill the maps with hundreds of MiB
// of copies.
constexpr std::size_t kMaxSignalMapEntryTextBytes = 2 * kMaxSignalMapFileBytes;
