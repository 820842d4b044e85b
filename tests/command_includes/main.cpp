// Dispatches to the commands alpha and beta.
#include "tools/korva-host/alpha/alpha.h"
#include "tools/korva-host/beta/beta.h"
