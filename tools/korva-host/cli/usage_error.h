#pragma once
// A command line that cannot be run. The message says why; korva-host prints it with the hint
// "(korva-host help shows the usage)" and exits 2 (cli/command_dispatch.h).

#include <stdexcept>

namespace korvahost {

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace korvahost
