#pragma once
// Chief header of the generic data device: its declaration and every definition.

#include "device/uni_data_device_decl.h"

#include "device/analog_report.h"
#include "device/round_completion.h"
#include "device/setting_entry.h"
#include "device/threshold_evaluation.h"
