#pragma once
#include "tools/korva-host/alpha/alpha.h"
