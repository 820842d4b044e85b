#pragma once
// The control codes of DeviceIoControl and the write status the device answers: the contract
// between the unit's host and the plug-in. The device and korva-host both take them from here.

namespace korva_control {

enum Code : int {
    kWriteRegister = 206,      // one holding register: address, value
    kWriteRegisters = 210,     // neighbouring holding registers: address, values
    kJsonControl = 310,        // a JSON request, checked before it is passed on
    kJsonControlByMode = 320,  // the same, passed on unread in working mode 1
    kJsonText = 801,           // the JSON data as text
    // Any code the device does not settle answers the write status; this is the one the unit
    // asks with.
    kWriteStatus = 802,
    kJsonAddress = 803,  // the address of the JSON data, as a pointer
};

// The outcome of the last register write, as the write status answers it.
enum WriteStatus : int { kWritePending = -1, kWriteConfirmed = 1, kWriteFailed = 3 };

}  // namespace korva_control
