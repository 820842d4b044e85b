// Control commands and the confirmation of register writes from the device's reply.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>

#include "config/working_mode_setting.h"
#include "device/korva_f.h"

// The control codes and write states of the host contract.
using namespace korva_control;

namespace {

constexpr int kDone = 0;
constexpr int kRefused = -1;

// process_payload: a reply was judged against the last write, or there was nothing to judge.
constexpr int kReplyJudged = 0;
constexpr int kReplyIgnored = 1;

// A register write payload starts with the address word and holds at least one value word.
constexpr int kMinWritePayload = 4;

// After a multi-register write the reply's first word must show 16, the Modbus function code
// of that write; the second word is the number of registers the device took.
constexpr int kWriteRegistersReplyMark = 16;

// Register writes read the payload word by word; the caller's buffer may be unaligned.
std::uint16_t PayloadWord(const void* in, std::size_t index)
{
    std::uint16_t word;
    std::memcpy(&word, static_cast<const unsigned char*>(in) + index * sizeof word, sizeof word);
    return word;
}

bool HoldsWritePayload(const void* in, int inLen)
{
    return in != nullptr && inLen >= kMinWritePayload;
}

// A JSON request is the text of inLen bytes at in. A null in with nothing to read is the empty
// text, as any zero-length buffer; with bytes to read it is refused before anything changes.
bool HoldsJsonPayload(const void* in, int inLen)
{
    return inLen == 0 || (in != nullptr && inLen > 0);
}

// Bytes the caller's output buffer can take: a null buffer or a negative capacity takes none.
// Kept unsigned so that sizes are never compared across signedness.
std::size_t OutputRoom(const void* out, int outCap)
{
    return out == nullptr || outCap < 0 ? 0 : static_cast<std::size_t>(outCap);
}

// The JSON reader and FastWriter are deprecated in newer jsoncpp releases, but their exact
// behaviour is the contract with the host: the reader's default features (comments allowed,
// any value at the top level) decide what a control request may be, and FastWriter's compact
// one-line form with its closing newline is what a read-out of the JSON data delivers.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

bool ParsesAsJson(const void* in, int inLen)
{
    const std::string text =
        inLen == 0 ? std::string()
                   : std::string(static_cast<const char*>(in), static_cast<std::size_t>(inLen));
    Json::Value root;
    Json::Reader reader;
    // Past its nesting limit (about a thousand levels) the reader throws instead of failing:
    // a few KB of brackets would otherwise escape into the host. Whatever the reader refuses,
    // by its result or by throwing, does not parse.
    try {
        return reader.parse(text, root, true);
    } catch (const Json::Exception&) {
        return false;
    }
}

std::string CompactJsonText(const Json::Value& value)
{
    Json::FastWriter writer;
    return writer.write(value);
}

#pragma GCC diagnostic pop

}  // namespace

int korva_f::DeviceIoControl(int code, const void* in, int inLen, void* out, int outCap,
                             int& outLen)
{
    std::cout << "korva_f::DeviceIoControl " << code << std::endl;
    switch (code) {
        case kWriteRegister:
            return WriteRegister(in, inLen);
        case kWriteRegisters:
            return WriteRegisters(in, inLen);
        case kJsonControl:
            return JsonControl(code, in, inLen, out, outCap, outLen);
        case kJsonControlByMode:
            return JsonControlByMode(code, in, inLen, out, outCap, outLen);
        case kJsonText:
            return WriteJsonText(out, outCap, outLen);
        case kJsonAddress:
            return WriteJsonAddress(out, outCap, outLen);
        default:
            return AnswerWriteStatus(code, in, inLen, out, outCap, outLen);
    }
}

void korva_f::BeginCommand(int code)
{
    // A reply handled on another thread must never see the new command with the old status.
    // lastCmd_ is the host's plain int; every access to it here is atomic instead.
    __atomic_store_n(&lastCmd_, code, __ATOMIC_SEQ_CST);
    writeStatus_ = kWritePending;
}

int korva_f::WriteRegister(const void* in, int inLen)
{
    if (!HoldsWritePayload(in, inLen)) {
        return kRefused;
    }
    const int address = PayloadWord(in, 0);
    const int value = PayloadWord(in, 1);
    BeginCommand(kWriteRegister);
    SMDSPDevice::OpenPort();
    // Stored before the write goes out, so that its reply finds it.
    writeExpect_ = value;
    modbus_write_register(address, value);
    return kDone;
}

int korva_f::WriteRegisters(const void* in, int inLen)
{
    if (!HoldsWritePayload(in, inLen)) {
        return kRefused;
    }
    // An odd last byte is no whole register and is ignored.
    const int count = inLen / 2 - 1;
    const int firstAddress = PayloadWord(in, 0);
    std::vector<unsigned short> values(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < values.size(); ++i) {
        values[i] = PayloadWord(in, i + 1);
    }
    BeginCommand(kWriteRegisters);
    SMDSPDevice::OpenPort();
    writeExpect_ = count;
    modbus_write_registers(firstAddress, count, values.data());
    return kDone;
}

int korva_f::JsonControl(int code, const void* in, int inLen, void* out, int outCap, int& outLen)
{
    if (!HoldsJsonPayload(in, inLen)) {
        return kRefused;
    }
    BeginCommand(code);
    SMDSPDevice::OpenPort();
    if (!ParsesAsJson(in, inLen)) {
        return kRefused;
    }
    return SMDVDevice::DeviceIoControl(code, in, inLen, out, outCap, outLen);
}

int korva_f::JsonControlByMode(int code, const void* in, int inLen, void* out, int outCap,
                               int& outLen)
{
    // Working mode 1 passes the request on unread; every other mode checks it as 310 does.
    if (b_mode_.load() != kSignalMapMode) {
        return JsonControl(code, in, inLen, out, outCap, outLen);
    }
    if (!HoldsJsonPayload(in, inLen)) {
        return kRefused;
    }
    BeginCommand(code);
    SMDSPDevice::OpenPort();
    return SMDVDevice::DeviceIoControl(code, in, inLen, out, outCap, outLen);
}

int korva_f::WriteJsonText(void* out, int outCap, int& outLen)
{
    // GenJsonData takes dataMutex_ itself; it must run before the lock is taken here.
    GenJsonData();
    std::string text;
    {
        std::lock_guard<std::mutex> lock(dataMutex_);
        text = CompactJsonText(jsonData_);
    }
    // The caller learns the length it needs also when its buffer is too small.
    outLen = static_cast<int>(text.size());
    if (text.size() > OutputRoom(out, outCap)) {
        return kRefused;
    }
    std::memcpy(out, text.data(), text.size());
    return kDone;
}

int korva_f::WriteJsonAddress(void* out, int outCap, int& outLen)
{
    GenJsonData();
    // The payload is the pointer itself, so its size is the size of a pointer.
    Json::Value* const address = &jsonData_;
    outLen = static_cast<int>(sizeof address);       // NOLINT(bugprone-sizeof-expression)
    if (OutputRoom(out, outCap) < sizeof address) {  // NOLINT(bugprone-sizeof-expression)
        return kRefused;
    }
    std::memcpy(out, &address, sizeof address);  // NOLINT(bugprone-sizeof-expression)
    return kDone;
}

int korva_f::AnswerWriteStatus(int code, const void* in, int inLen, void* out, int outCap,
                               int& outLen)
{
    const std::int32_t status = writeStatus_;
    if (OutputRoom(out, outCap) >= sizeof status) {
        std::memcpy(out, &status, sizeof status);
        outLen = static_cast<int>(sizeof status);
    } else {
        outLen = 0;
    }
    // The host's own handling may overwrite both the answer and its length.
    return SMDVDevice::DeviceIoControl(code, in, inLen, out, outCap, outLen);
}

int korva_f::process_payload(SPModbus::tab_type, unsigned int)
{
    // lastCmd_ is never cleared here: every later reply is judged again against the same
    // write until another command replaces it.
    switch (__atomic_load_n(&lastCmd_, __ATOMIC_SEQ_CST)) {
        case kWriteRegister:
            return JudgeReply(respWords_[0] == writeExpect_.load());
        case kWriteRegisters:
            return JudgeReply(respWords_[0] == kWriteRegistersReplyMark &&
                              respWords_[1] == writeExpect_.load());
        default:
            return kReplyIgnored;
    }
}

int korva_f::JudgeReply(bool matchesWrite)
{
    writeStatus_ = matchesWrite ? kWriteConfirmed : kWriteFailed;
    Reset();
    return kReplyJudged;
}
