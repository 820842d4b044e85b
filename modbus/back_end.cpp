/*
 * Makes a line's back end, TCP when a gateway address is given and serial RTU otherwise, and words
 * a failed connection with libmodbus's text by default.
 */
#include "modbus/back_end.h"

#include <modbus.h>

#include "modbus/rtu_back_end.h"
#include "modbus/tcp_back_end.h"

namespace modbus {

std::string BackEnd::whyNotConnected(int error) const
{
    return modbus_strerror(error);
}

std::unique_ptr<BackEnd> backEndFor(const LineOptions& options)
{
    if (!options.tcp.empty()) {
        return std::make_unique<TcpBackEnd>(options);
    }
    return std::make_unique<RtuBackEnd>(options);
}

}  // namespace modbus
