// The shared layer leaning on a command.
#include "tools/korva-host/commands/beta/beta.h"
