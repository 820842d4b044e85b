#include "tools/korva-host/simulator/device_simulator.h"

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <modbus.h>

namespace korvahost {

namespace {

// A frame ends after 3.5 characters of silence: 4 ms at 9600 baud.
constexpr int kQuietMs = 5;

bool served(std::uint8_t function)
{
    return function == MODBUS_FC_READ_COILS || function == MODBUS_FC_READ_DISCRETE_INPUTS ||
           function == MODBUS_FC_READ_HOLDING_REGISTERS ||
           function == MODBUS_FC_READ_INPUT_REGISTERS ||
           function == MODBUS_FC_WRITE_SINGLE_REGISTER ||
           function == MODBUS_FC_WRITE_MULTIPLE_REGISTERS;
}

std::uint16_t wordAt(const std::uint8_t* bytes)
{
    return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
}

// libmodbus 3.1.6's modbus_set_float_abcd swaps the bytes of each word, so the float is split
// into its words here: high word first.
void storeFloatHighWordFirst(float value, std::uint16_t* words)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    words[0] = static_cast<std::uint16_t>(bits >> 16);
    words[1] = static_cast<std::uint16_t>(bits & 0xffff);
}

void closeIfOpen(int& fd)
{
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

}  // namespace

DeviceSimulator::DeviceSimulator(simulated::Fault fault) : fault_(fault)
{
    termios raw{};
    cfmakeraw(&raw);
    char name[256] = {};
    // The slave side is kept open for the simulator's whole life: once no one holds it, reads
    // on the master side fail, and the host may close and reopen its end.
    if (openpty(&master_, &slave_, name, &raw, nullptr) != 0 || pipe(stopPipe_) != 0) {
        const std::string reason = std::strerror(errno);
        release();
        throw std::runtime_error("cannot start the simulated device: " + reason);
    }
    devicePath_ = name;
    registers_ = modbus_mapping_new(simulated::kCoilCount, simulated::kDiscreteCount,
                                    simulated::kHoldingCount, simulated::kInputCount);
    newContext();
    if (context_ == nullptr || registers_ == nullptr) {
        release();
        throw std::runtime_error("cannot start the simulated device: out of memory");
    }
    // Until the first read the registers hold the scenario's first step.
    loadStep(0);
    server_ = std::thread(&DeviceSimulator::serve, this);
}

DeviceSimulator::~DeviceSimulator()
{
    const char stop = 's';
    if (write(stopPipe_[1], &stop, 1) != 1) {
        // The pipe cannot be full or closed here; without the byte the thread would not end.
        std::terminate();
    }
    server_.join();
    release();
}

// The master side has no path for libmodbus to open: it is handed the descriptor.
void DeviceSimulator::newContext()
{
    if (context_ != nullptr) {
        modbus_set_socket(context_, -1);  // the descriptor stays open
        modbus_free(context_);
    }
    context_ = modbus_new_rtu(devicePath_.c_str(), 9600, 'N', 8, 1);
    if (context_ != nullptr) {
        modbus_set_slave(context_, simulated::kSlave);
        modbus_set_socket(context_, master_);
    }
}

void DeviceSimulator::release()
{
    if (context_ != nullptr) {
        modbus_set_socket(context_, -1);  // the descriptors are closed below, not by libmodbus
        modbus_free(context_);
        context_ = nullptr;
    }
    if (registers_ != nullptr) {
        modbus_mapping_free(registers_);
    }
    closeIfOpen(master_);
    closeIfOpen(slave_);
    closeIfOpen(stopPipe_[0]);
    closeIfOpen(stopPipe_[1]);
}

std::uint16_t DeviceSimulator::holding(int address) const
{
    std::lock_guard<std::mutex> lock(registersMutex_);
    return registers_->tab_registers[address];
}

void DeviceSimulator::setHolding(int address, std::uint16_t value)
{
    std::lock_guard<std::mutex> lock(registersMutex_);
    registers_->tab_registers[address] = value;
}

void DeviceSimulator::serve()
{
    std::uint8_t request[MODBUS_RTU_MAX_ADU_LENGTH];
    for (;;) {
        pollfd watched[2] = {{master_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        if (poll(watched, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (watched[1].revents != 0) {
            return;
        }
        request[0] = 0;
        const int length = modbus_receive(context_, request);
        received_ = std::chrono::steady_clock::now();
        if (length > 0) {
            answer(request, length);
            continue;
        }
        const int error = errno;
        if (!discardUntilQuiet()) {
            return;
        }
        if (length == 0) {
            // A request for another unit. libmodbus's slave then takes the next frame for that
            // unit's reply and drops it; no other unit is on this line, so that next frame is
            // the host's next request, which a fresh context reads as one.
            newContext();
        } else if (error == EMBBADCRC && request[0] == simulated::kSlave && !served(request[1])) {
            // libmodbus knows the length of the requests it serves only: the frame of another
            // function was cut at the wrong byte and failed its CRC. Its header was ours.
            modbus_reply_exception(context_, request, MODBUS_EXCEPTION_ILLEGAL_FUNCTION);
        }
    }
}

void DeviceSimulator::pace(const modbus::SerialFormat& format)
{
    format_ = format;
    paced_ = true;
}

bool DeviceSimulator::pauseUntil(std::chrono::steady_clock::time_point until)
{
    const auto left = until - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) {
        return true;
    }
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    const timespec wait{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    pollfd stop{stopPipe_[0], POLLIN, 0};
    return ppoll(&stop, 1, &wait, nullptr) == 0;
}

bool DeviceSimulator::paceReply(std::chrono::steady_clock::time_point received, int requestLength,
                                int replyLength)
{
    if (!paced_) {
        return true;
    }
    // On a pseudo-terminal the request came at once; on the line its last byte came
    // requestLength characters after its first, and the reply may start once its frame has
    // ended.
    return pauseUntil(received + modbus::requestToReplyEnd(static_cast<std::size_t>(requestLength),
                                                           static_cast<std::size_t>(replyLength),
                                                           format_));
}

bool DeviceSimulator::pause(int ms)
{
    pollfd stop{stopPipe_[0], POLLIN, 0};
    return poll(&stop, 1, ms) == 0;
}

bool DeviceSimulator::discardUntilQuiet()
{
    for (;;) {
        pollfd watched[2] = {{master_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        const int ready = poll(watched, 2, kQuietMs);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return ready == 0;
        }
        if (watched[1].revents != 0) {
            return false;
        }
        std::uint8_t discarded[64];
        if (read(master_, discarded, sizeof discarded) <= 0) {
            return true;
        }
    }
}

void DeviceSimulator::answer(const std::uint8_t* request, int length)
{
    const simulated::Fault fault = fault_;
    const std::uint8_t function = request[1];
    const bool isWrite = function == MODBUS_FC_WRITE_SINGLE_REGISTER ||
                         function == MODBUS_FC_WRITE_MULTIPLE_REGISTERS;
    const auto received = received_;
    constexpr int kExceptionLength = 5;
    if (fault == simulated::Fault::Silent) {
        return;
    }
    if (!served(function)) {
        if (paceReply(received, length, kExceptionLength)) {
            modbus_reply_exception(context_, request, MODBUS_EXCEPTION_ILLEGAL_FUNCTION);
        }
        return;
    }
    if (fault == simulated::Fault::ExceptionReply) {
        if (paceReply(received, length, kExceptionLength)) {
            modbus_reply_exception(context_, request, MODBUS_EXCEPTION_SLAVE_OR_SERVER_FAILURE);
        }
        return;
    }
    if (fault == simulated::Fault::WrongEcho && isWrite) {
        if (paceReply(received, length, 8)) {
            answerWithWrongEcho(request);
        }
        return;
    }
    if (fault == simulated::Fault::NoEcho && isWrite) {
        applyWithoutEcho(request, length);
        return;
    }
    if (fault == simulated::Fault::LateReply && !pause(simulated::kLateReplyMs)) {
        return;
    }
    const int first = wordAt(request + 2);
    const int count = wordAt(request + 4);
    // A read's reply: slave, function, byte count, the words (or the bits, eight a byte), CRC;
    // a write's echo is 8 bytes. An exception reply would be shorter: pacing it as long only
    // makes it later.
    const bool bits =
        function == MODBUS_FC_READ_COILS || function == MODBUS_FC_READ_DISCRETE_INPUTS;
    if (!paceReply(received, length, isWrite ? 8 : 5 + (bits ? (count + 7) / 8 : 2 * count))) {
        return;
    }
    if (function == MODBUS_FC_READ_HOLDING_REGISTERS && first <= simulated::kTemperature &&
        simulated::kTemperature < first + count) {
        loadStep(steps_++);
    }
    std::lock_guard<std::mutex> lock(registersMutex_);
    modbus_reply(context_, request, length, registers_);
    if (fault == simulated::Fault::ReplyTwice) {
        modbus_reply(context_, request, length, registers_);
    }
}

void DeviceSimulator::loadStep(int step)
{
    const simulated::Readings now = simulated::scenarioStep(step);
    std::lock_guard<std::mutex> lock(registersMutex_);
    std::uint16_t* holding = registers_->tab_registers;
    std::uint16_t* input = registers_->tab_input_registers;
    holding[simulated::kTemperature] = static_cast<std::uint16_t>(now.temperatureTenths);
    holding[simulated::kHumidity] = now.humidityTenths;
    storeFloatHighWordFirst(now.voltage, input + simulated::kVoltage);
    input[simulated::kRunHours] = static_cast<std::uint16_t>(now.runHours & 0xffff);
    input[simulated::kRunHours + 1] = static_cast<std::uint16_t>(now.runHours >> 16);
    registers_->tab_bits[simulated::kFan] = now.fan ? 1 : 0;
    registers_->tab_bits[simulated::kHeater] = 0;
    registers_->tab_input_bits[simulated::kDoor] = now.doorOpen ? 1 : 0;
    registers_->tab_input_bits[simulated::kBreaker] = 1;
}

// The write applied to the registers as modbus_reply would, and no reply sent.
void DeviceSimulator::applyWithoutEcho(const std::uint8_t* request, int length)
{
    const int first = wordAt(request + 2);
    const bool single = request[1] == MODBUS_FC_WRITE_SINGLE_REGISTER;
    const int count = single ? 1 : wordAt(request + 4);
    std::lock_guard<std::mutex> lock(registersMutex_);
    if (first + count > simulated::kHoldingCount || (!single && length < 7 + 2 * count)) {
        return;  // the exception reply it would have had is lost as well
    }
    for (int i = 0; i < count; ++i) {
        registers_->tab_registers[first + i] =
            static_cast<std::uint16_t>(single ? wordAt(request + 4) : wordAt(request + 7 + 2 * i));
    }
}

// The reply of a write, one off in its second word: the value (06) or the count (16).
void DeviceSimulator::answerWithWrongEcho(const std::uint8_t* request)
{
    std::uint8_t reply[6];
    std::memcpy(reply, request, 4);  // slave, function, address
    const std::uint16_t wrong = static_cast<std::uint16_t>(wordAt(request + 4) + 1);
    reply[4] = static_cast<std::uint8_t>(wrong >> 8);
    reply[5] = static_cast<std::uint8_t>(wrong & 0xff);
    // In RTU a reply's header is the request's (slave and function), so the raw request call
    // frames a reply as well.
    modbus_send_raw_request(context_, reply, sizeof reply);
}

}  // namespace korvahost
