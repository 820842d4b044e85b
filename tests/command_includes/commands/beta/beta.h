#pragma once
#include "tools/korva-host/commands/alpha/alpha.h"
