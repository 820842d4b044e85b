#pragma once
// The simulated field device: its register map, the scenario its readings follow, and the
// faults it can be told to show. Everything a settings file or a test needs to know about the
// simulator is here; examples/*/settings.json poll exactly this map.

#include <cstdint>
#include <optional>
#include <string>

namespace simulated {

constexpr int kSlave = 1;

// Holding registers.
constexpr int kTemperature = 0;  // s16, tenths of a degree: 245 is 24.5
constexpr int kHumidity = 1;     // u16, tenths of a percent
constexpr int kSetpoint = 10;    // u16, written by the host and read back as written
constexpr int kHoldingCount = 16;

// Input registers.
constexpr int kVoltage = 0;   // f32, high word first ("wordOrder": "big"), volts
constexpr int kRunHours = 2;  // u32, low word first ("wordOrder": "little")
constexpr int kInputCount = 4;

// Coils.
constexpr int kFan = 0;     // the cabinet fan: on (true) while the temperature is above 28 °C
constexpr int kHeater = 1;  // the heater: always off (false)
constexpr int kCoilCount = 8;

// Discrete inputs.
constexpr int kDoor = 0;     // the cabinet door's contact: true (open) in steps 8 to 11
constexpr int kBreaker = 1;  // the mains breaker's auxiliary contact: always true (closed)
constexpr int kDiscreteCount = 8;

// The functions it serves: 01, 02, 03, 04, 06 and 16. Any other is answered with exception 01,
// illegal function; a register or bit outside the map with exception 02, illegal data address.

// What the device does with the requests it gets, named so a test says which fault it wants.
enum class Fault {
    None,            // answers everything
    Silent,          // answers nothing: every request times out
    ExceptionReply,  // answers every request with exception 04, slave device failure
    WrongEcho,       // answers writes with a different value or count than was written
    LateReply,       // answers every request kLateReplyMs late
    ReplyTwice,      // sends every reply twice, one right after the other
    NoEcho,          // applies writes but sends no reply to them: the echo is lost
};
constexpr int kFaultCount = 7;

// Later than the reply timeout (100 ms) of the test settings, within twice it.
constexpr int kLateReplyMs = 150;

const char* faultName(Fault fault);  // "none", "silent", "exception", "wrong-echo", ...
std::optional<Fault> faultNamed(const std::string& name);
// "none, silent, exception, wrong-echo, late-reply, reply-twice or no-echo", for messages.
std::string faultNames();

// The readings of the scenario's step n (one step per read of the temperature register): the
// temperature rises from 24 °C through 30 °C to 31.8 °C and falls back over 20 steps, the
// humidity drifts between 43 % and 47 %, the voltage wanders around 230 V, the fan runs above
// 28 °C and the door is open for four steps; then it repeats.
struct Readings {
    std::int16_t temperatureTenths;
    std::uint16_t humidityTenths;
    float voltage;
    std::uint32_t runHours;
    bool fan;
    bool doorOpen;
};
Readings scenarioStep(int n);

}  // namespace simulated
