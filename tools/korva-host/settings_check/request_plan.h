#pragma once
// The read requests of one polling round, as the stand-in host plans them from
// "modbusSetting", with what each costs on the line and the round's wire time at the
// configured baud rate and parity. check prints it as notes; the report shows it as a table.

#include <string>
#include <vector>

#include "modbus/modbus_settings.h"

namespace korvahost {

struct PlannedRequest {
    std::string what;  // "holding 0-1 (temp1, hum1)"
    int bytesOut = 0;
    int bytesBack = 0;
};

struct RequestPlan {
    std::vector<PlannedRequest> requests;
    int bytesOut = 0;
    int bytesBack = 0;
    modbus::SerialFormat format;
    double wireMs = 0;  // requests, replies and the silence after each frame
};

RequestPlan requestPlan(const modbus::ModbusSettings& modbus);

// "wire time per round: 12.4 ms at 9600 baud, 8N1 (10 bits a character): ..."
std::string wireTimeText(const RequestPlan& plan);

}  // namespace korvahost
