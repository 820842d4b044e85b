// Replies through process_payload after any sequence of commands: the write state (pending,
// confirmed, failed) must follow its state machine, every reply must be judged against the
// last register write until another command replaces it, and every write must reach the host
// with the address, value, count and words of its payload. Input: steps, each one byte (its
// value modulo 6) and its fields:
//   0 206, 1 210, 2 310, 3 320   byte payload length N, then N payload bytes (N = 0: null)
//   4 a reply                    words respWords_[0] and respWords_[1]
//   5 settings                   byte: the working mode (its value modulo 4: 1, 3, 5, 0)
// After every step the status query must show the state the model expects.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "fuzz/byte_reader.h"
#include "fuzz/fuzz_device.h"
#include "host/standin/host_call.h"
#include "host/standin/host_observer.h"

namespace {

// Keeps the last register write the host was asked for.
class WriteWatch : public standin::HostObserver {
public:
    void onHostCall(const standin::HostCall& call) override
    {
        if (call.name == "modbus_write_register" || call.name == "modbus_write_registers") {
            last_ = standin::describe(call);
        }
    }
    std::string take()
    {
        std::string last;
        last.swap(last_);
        return last;
    }

private:
    std::string last_;
};

WriteWatch& Watch()
{
    static WriteWatch watch;
    return watch;
}

// What the device's write state must be: the state machine of register writes.
struct WriteModel {
    int lastCmd = 0;
    int status = -1;
    int expect = -1;
};

std::uint16_t Word(const std::vector<unsigned char>& payload, std::size_t index)
{
    std::uint16_t word;
    std::memcpy(&word, payload.data() + 2 * index, sizeof word);
    return word;
}

// The write the host must have been asked for, in describe() form; empty for none.
std::string ExpectedWrite(int code, const std::vector<unsigned char>& payload)
{
    if (payload.size() < 4) {
        return std::string();
    }
    if (code == korva_control::kWriteRegister) {
        return "modbus_write_register(" + std::to_string(Word(payload, 0)) + ", " +
               std::to_string(Word(payload, 1)) + ")";
    }
    const std::size_t count = payload.size() / 2 - 1;
    std::string words;
    for (std::size_t i = 1; i <= count; ++i) {
        words += (i > 1 ? ", " : "") + std::to_string(Word(payload, i));
    }
    return "modbus_write_registers(" + std::to_string(Word(payload, 0)) + ", " +
           std::to_string(count) + ", [" + words + "])";
}

void Command(SPModbus& device, WriteModel& model, int code,
             const std::vector<unsigned char>& payload)
{
    const void* in = payload.empty() ? nullptr : payload.data();
    const int inLen = static_cast<int>(payload.size());
    int outLen = 0;
    const int result = device.DeviceIoControl(code, in, inLen, nullptr, 0, outLen);
    const bool isWrite =
        code == korva_control::kWriteRegister || code == korva_control::kWriteRegisters;
    // A write needs its address and one word; a JSON request takes any payload, none included
    // (a null payload of length 0 is the empty text).
    const bool taken = !isWrite || payload.size() >= 4;
    if (isWrite && result != (taken ? 0 : -1)) {
        korvafuzz::Fault("register write gave " + std::to_string(result));
    }
    if (isWrite && Watch().take() != ExpectedWrite(code, payload)) {
        korvafuzz::Fault("the host was not asked for the write the payload holds");
    }
    if (!taken) {
        return;  // refused before anything changed
    }
    model.lastCmd = code;
    model.status = -1;
    if (code == korva_control::kWriteRegister) {
        model.expect = Word(payload, 1);
    } else if (code == korva_control::kWriteRegisters) {
        model.expect = inLen / 2 - 1;
    }
}

void Reply(SPModbus& device, WriteModel& model, std::uint16_t first, std::uint16_t second)
{
    device.respWords_[0] = first;
    device.respWords_[1] = second;
    const int result = device.process_payload(SPModbus::HOLDING_REGISTER, 2);
    int expected = 1;
    if (model.lastCmd == korva_control::kWriteRegister) {
        model.status = first == model.expect ? 1 : 3;
        expected = 0;
    } else if (model.lastCmd == korva_control::kWriteRegisters) {
        model.status = first == 16 && second == model.expect ? 1 : 3;
        expected = 0;
    }
    if (result != expected) {
        korvafuzz::Fault("process_payload gave " + std::to_string(result));
    }
}

int Status(SPModbus& device)
{
    std::int32_t status = 0;
    int outLen = 0;
    device.DeviceIoControl(korva_control::kWriteStatus, nullptr, 0, &status, sizeof status, outLen);
    return status;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    korvafuzz::SetUpProcess();
    standin::setHostObserver(&Watch());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const int kCodes[] = {korva_control::kWriteRegister, korva_control::kWriteRegisters,
                                 korva_control::kJsonControl, korva_control::kJsonControlByMode};
    static const int kModes[] = {1, 3, 5, 0};
    korvafuzz::ByteReader input(data, size);
    korvafuzz::Device device = korvafuzz::NewDevice();
    WriteModel model;
    while (!input.empty()) {
        const int step = input.byte() % 6;
        if (step < 4) {
            Command(*device, model, kCodes[step], input.bytes(input.byte()));
        } else if (step == 4) {
            const std::uint16_t first = input.word();
            Reply(*device, model, first, input.word());
        } else {
            korvafuzz::ApplySettings(*device, korvafuzz::ModeSettings(kModes[input.byte() % 4]));
        }
        if (Status(*device) != model.status) {
            korvafuzz::Fault("status " + std::to_string(Status(*device)) + ", the model has " +
                             std::to_string(model.status));
        }
    }
    return 0;
}
