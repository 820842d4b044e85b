#pragma once
// The readable form of a mangled symbol name, for tests that look at a library's symbols.

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace testsupport {

// The name as it reads, or the name itself when it demangles to nothing (a C name).
inline std::string demangled(const char* name)
{
    int status = 0;
    const std::unique_ptr<char, void (*)(void*)> text(
        abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return status == 0 ? text.get() : name;
}

}  // namespace testsupport
