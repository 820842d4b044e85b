#pragma once
// The SHA-256 of a file's bytes, from OpenSSL's libcrypto, as the commissioning report names
// the plug-in, the settings and the signal-map files it is about: two files of one digest hold
// the same bytes, whatever their names.

#include <string>

namespace korvahost {

// The digest as 64 lower-case hex digits. Reads a regular file only (openRegularFile); throws
// std::runtime_error "cannot read KIND PATH: WHY".
std::string fileSha256(const std::string& kind, const std::string& path);

// The first digits a table shows of a digest: enough to tell files apart at a glance, the
// whole digest standing in the report's header.
std::string shortDigest(const std::string& sha256);

}  // namespace korvahost
