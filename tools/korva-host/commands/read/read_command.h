#pragma once
// korva-host read: reads registers of a device without any settings file, poll after poll,
// and prints each value with its address, its raw words and the value they decode to, for
// checking a register map against the device's documentation.

#include "tools/korva-host/cli/command_call.h"

namespace korvahost {

// Exit status of read when no poll was answered.
constexpr int kNothingRead = 3;

// Throws std::runtime_error for a line that cannot be used. Returns 0, or kNothingRead.
int readCommand(CommandCall& call);

}  // namespace korvahost
