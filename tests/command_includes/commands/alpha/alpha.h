#pragma once
#include "tools/korva-host/common/common.h"
