/*
 * Maps baud rates to termios speed constants and checks an open terminal's settings against those
 * asked for. One table decides which rates are accepted, lists them for messages and supplies the
 * constant a read-back is compared with, so a rate added there reaches all three.
 */
#include "modbus/line_speed.h"

#include <termios.h>

namespace modbus {

namespace {

struct LineSpeed {
    int baud;
    speed_t speed;
};

// The rates libmodbus 3.1.6 sets through termios on Linux.
constexpr LineSpeed kSpeeds[] = {
    {110, B110},         {300, B300},         {600, B600},         {1200, B1200},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},
    {38400, B38400},     {57600, B57600},     {115200, B115200},   {230400, B230400},
    {460800, B460800},   {500000, B500000},   {576000, B576000},   {921600, B921600},
    {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000}, {2500000, B2500000},
    {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

const LineSpeed* speedOf(int baud)
{
    for (const LineSpeed& entry : kSpeeds) {
        if (entry.baud == baud) {
            return &entry;
        }
    }
    return nullptr;
}

}  // namespace

bool isLineBaudRate(int baud)
{
    return speedOf(baud) != nullptr;
}

std::string lineBaudRatesText()
{
    std::string text;
    for (const LineSpeed& entry : kSpeeds) {
        text += (text.empty() ? "" : ", ") + std::to_string(entry.baud);
    }
    return text;
}

bool lineRunsAt(int fd, int baud)
{
    const LineSpeed* wanted = speedOf(baud);
    termios settings{};
    // Both directions have to match; a rate outside the table or a failed tcgetattr gives false.
    return wanted != nullptr && tcgetattr(fd, &settings) == 0 &&
           cfgetospeed(&settings) == wanted->speed && cfgetispeed(&settings) == wanted->speed;
}

bool lineHasStopBits(int fd, int stopBits)
{
    termios settings{};
    // CSTOPB set means two stop bits, so a stopBits other than 2 is compared as one.
    return tcgetattr(fd, &settings) == 0 && ((settings.c_cflag & CSTOPB) != 0) == (stopBits == 2);
}

}  // namespace modbus
