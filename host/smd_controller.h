#pragma once
// The host's controller, which owns the serial ports. Devices only hold a weak reference to it.

class SMDController {
public:
    virtual ~SMDController();
};
