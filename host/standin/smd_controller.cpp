/*
 * Defines the controller's destructor out of line, with default behaviour.
 */
#include "host/smd_controller.h"

SMDController::~SMDController() = default;
