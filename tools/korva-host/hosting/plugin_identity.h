#pragma once
// Which plug-in a report is about: its file's name (never the folder it was loaded from: a path
// of the machine it ran on says nothing to the one who reads the report), the version the
// library carries in its note (plugin/version_note.cpp), read from the loaded library, and the
// SHA-256 of the file.

#include <string>

namespace korvahost {

struct PluginIdentity {
    std::string fileName;  // "korva_f.so"
    std::string version;   // empty: the library carries no version note
    std::string sha256;
};

// Loads the library (or finds it loaded) to read its note. Throws standin::PluginLoadError when
// it cannot be loaded, std::runtime_error when its file cannot be read.
PluginIdentity pluginIdentity(const std::string& path);

}  // namespace korvahost
