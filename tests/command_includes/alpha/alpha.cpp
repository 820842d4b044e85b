// A command leaning on another.
#include "tools/korva-host/beta/beta.h"
