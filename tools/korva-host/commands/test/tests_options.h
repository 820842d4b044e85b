#pragma once
// korva-host test's command line: the test files, which of their tests to run, and what to
// write besides the lines it prints.

#include <optional>
#include <string>
#include <vector>

#include "tools/korva-host/cli/command_call.h"

namespace korvahost {

struct TestOptions {
    std::vector<std::string> files;
    std::string junitPath;
    std::optional<std::string> runPattern;  // --run: the tests whose names it matches
    std::string plotPath;                   // --plot: the one selected test's timeline
};

CommandSyntax testSyntax(TestOptions& options, CommandCall& call);

}  // namespace korvahost
