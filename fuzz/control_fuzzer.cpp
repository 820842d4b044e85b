// One DeviceIoControl call with any code, payload, payload length, output buffer and capacity,
// on a device in one of several states; the result, the output length and every byte of the
// output buffer are checked against what the code may do. Input, front to back:
//   byte   state: bits 0-1 the working mode (1, 3, 5, 0), bit 2 a round completed first,
//          bit 3 the JSON data left as a string by its holder
//   int32  the code
//   word   payload length N, then N payload bytes (several KB reach the JSON reader's nesting
//          limit; fuzz/run-fuzzers.sh gives this target room for them)
//   byte   bit 0: a null payload pointer; bit 1: the length given is the next int32 (at most N,
//          so negative or short) instead of N
//   word   bytes of the output buffer R (at most 4096)
//   byte   bit 0: a null output pointer; bit 1: the capacity given is the next int32 (at most
//          R) instead of R
// Buffers are allocated at exactly their size, so a read or write past them is reported.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/byte_reader.h"
#include "fuzz/fuzz_device.h"

namespace {

constexpr unsigned char kUntouched = 0xAA;
constexpr int kUntouchedLen = 12345;

struct Call {
    int code;
    std::vector<unsigned char> payload;
    const void* in;
    int inLen;
    std::vector<unsigned char> out;
    void* outPtr;
    int outCap;
};

Call ReadCall(korvafuzz::ByteReader& input)
{
    Call call;
    call.code = input.int32();
    call.payload = input.bytes(input.word());
    const std::uint8_t inFlags = input.byte();
    const int size = static_cast<int>(call.payload.size());
    call.inLen = size;
    if (inFlags & 2) {
        const int given = input.int32();
        call.inLen = given < size ? given : size;
    }
    call.in = (inFlags & 1) ? nullptr : call.payload.data();
    call.out.assign(input.word() % 4097, kUntouched);
    const std::uint8_t outFlags = input.byte();
    const int room = static_cast<int>(call.out.size());
    call.outCap = room;
    if (outFlags & 2) {
        const int given = input.int32();
        call.outCap = given < room ? given : room;
    }
    call.outPtr = (outFlags & 1) ? nullptr : call.out.data();
    return call;
}

// Bytes the device may write: none without a buffer or with a negative capacity.
std::size_t Room(const Call& call)
{
    return call.outPtr == nullptr || call.outCap < 0 ? 0 : static_cast<std::size_t>(call.outCap);
}

void ExpectUntouchedFrom(const Call& call, std::size_t from, const char* what)
{
    for (std::size_t i = from; i < call.out.size(); ++i) {
        if (call.out[i] != kUntouched) {
            korvafuzz::Fault(std::string(what) + " wrote where it had no business");
        }
    }
}

void CheckWrite(const Call& call, int result, int outLen)
{
    const bool takes = call.in != nullptr && call.inLen >= 4;
    if (result != (takes ? 0 : -1) || outLen != kUntouchedLen) {
        korvafuzz::Fault("register write: result or output length wrong");
    }
    ExpectUntouchedFrom(call, 0, "register write");
}

void CheckJsonRequest(const Call& call, int result, int outLen)
{
    if ((result != -1 && result != korvafuzz::kHostResult) || outLen != kUntouchedLen) {
        korvafuzz::Fault("JSON request: result or output length wrong");
    }
    ExpectUntouchedFrom(call, 0, "JSON request");
}

void CheckJsonText(SPModbus& device, const Call& call, int result, int outLen)
{
    const std::string text = korvafuzz::ReadJsonText(device);
    if (outLen != static_cast<int>(text.size())) {
        korvafuzz::Fault("801 gave another length than the text's");
    }
    if (text.size() <= Room(call)) {
        if (result != 0 || std::memcmp(call.out.data(), text.data(), text.size()) != 0) {
            korvafuzz::Fault("801 did not copy a text that fits");
        }
        ExpectUntouchedFrom(call, text.size(), "801");
    } else {
        if (result != -1) {
            korvafuzz::Fault("801 did not refuse a buffer too small");
        }
        ExpectUntouchedFrom(call, 0, "801");
    }
}

void CheckJsonAddress(SPModbus& device, const Call& call, int result, int outLen)
{
    Json::Value* const expected = &korvafuzz::JsonData(device);
    if (outLen != static_cast<int>(sizeof expected)) {
        korvafuzz::Fault("803 gave another length than a pointer's");
    }
    if (Room(call) >= sizeof expected) {
        Json::Value* address = nullptr;
        std::memcpy(&address, call.out.data(), sizeof address);
        if (result != 0 || address != expected) {
            korvafuzz::Fault("803 did not hand out the data's address");
        }
        ExpectUntouchedFrom(call, sizeof expected, "803");
    } else {
        if (result != -1) {
            korvafuzz::Fault("803 did not refuse a buffer too small");
        }
        ExpectUntouchedFrom(call, 0, "803");
    }
}

void CheckStatusAnswer(const Call& call, int result, int outLen)
{
    if (result != korvafuzz::kHostResult) {
        korvafuzz::Fault("status answer did not return the host's result");
    }
    if (Room(call) >= 4) {
        std::int32_t status;
        std::memcpy(&status, call.out.data(), sizeof status);
        if (outLen != 4 || (status != -1 && status != 1 && status != 3)) {
            korvafuzz::Fault("status answer wrong");
        }
        ExpectUntouchedFrom(call, 4, "status answer");
    } else {
        if (outLen != 0) {
            korvafuzz::Fault("status answer without room gave a length");
        }
        ExpectUntouchedFrom(call, 0, "status answer");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    korvafuzz::SetUpProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const int kModes[] = {1, 3, 5, 0};
    korvafuzz::ByteReader input(data, size);
    const std::uint8_t state = input.byte();
    Call call = ReadCall(input);

    korvafuzz::Device device = korvafuzz::NewDevice();
    korvafuzz::ApplySettings(*device, korvafuzz::ModeSettings(kModes[state & 3]));
    if (state & 4) {
        device->RoundDone();
    }
    if (state & 8) {
        korvafuzz::JsonData(*device) = "left as text";
    }

    int outLen = kUntouchedLen;
    const int result =
        device->DeviceIoControl(call.code, call.in, call.inLen, call.outPtr, call.outCap, outLen);
    switch (call.code) {
        case korva_control::kWriteRegister:
        case korva_control::kWriteRegisters:
            CheckWrite(call, result, outLen);
            break;
        case korva_control::kJsonControl:
        case korva_control::kJsonControlByMode:
            CheckJsonRequest(call, result, outLen);
            break;
        case korva_control::kJsonText:
            CheckJsonText(*device, call, result, outLen);
            break;
        case korva_control::kJsonAddress:
            CheckJsonAddress(*device, call, result, outLen);
            break;
        default:
            CheckStatusAnswer(call, result, outLen);
            break;
    }
    return 0;
}
