#pragma once
// Where korva-host finds the plug-in and the example site when the command line does not say.
// In a build tree both sit beside the program (build/korva_f.so, build/examples). Installed,
// they are the packaged ones, found from the program's own folder (/usr/bin/../lib/korva_f), so
// that a package unpacked under another root uses the files it came with.

#include <string>

namespace korvahost {

// korva_f.so beside the program if there is one, else the packaged plug-in.
std::string defaultPluginPath();

// The plug-in --plugin names: a path as given, a bare file name (korva_f.so) a file in the
// current folder, as for any other file the command line names (dlopen would search the
// system's library path for it instead). Empty: defaultPluginPath().
std::string pluginPathFrom(const std::string& option);

// examples/ beside the program if there is one, else the packaged example site.
std::string defaultExamplesDir();

}  // namespace korvahost
