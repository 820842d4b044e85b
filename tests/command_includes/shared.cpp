// The shared layer leaning on a command.
#include "tools/korva-host/beta/beta.h"
