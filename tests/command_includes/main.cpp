// Dispatches to the commands alpha and beta.
#include "tools/korva-host/commands/alpha/alpha.h"
#include "tools/korva-host/commands/beta/beta.h"
