// A command leaning on another.
#include "tools/korva-host/commands/beta/beta.h"
