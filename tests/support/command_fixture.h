#pragma once
// A device of the loaded plug-in driven with control commands and device replies, with every
// host call recorded together with the device's write state and log output at that moment.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/standin/host_recorder.h"
#include "tests/support/device_probe.h"
#include "tests/support/loaded_plugin.h"
#include "tests/support/stdout_capture.h"

namespace testsupport {

// What the device had done when the host saw one of its calls.
struct SeenCall {
    std::string call;  // standin::describe() form
    int lastCmd;
    int writeStatus;
    int writeExpect;
    std::string stdoutSoFar;
};

// Keeps every call like HostRecorder, plus the device's state as the host saw it.
class StateRecorder : public standin::HostRecorder {
public:
    StateRecorder(const korva_f& device, const StdoutCapture* const& capture)
        : device_(device), capture_(capture)
    {
    }

    void onHostCall(const standin::HostCall& call) override
    {
        seen_.push_back(SeenCall{standin::describe(call), device_.lastCmd_,
                                 DeviceProbe::writeStatus(device_),
                                 DeviceProbe::writeExpect(device_),
                                 capture_ != nullptr ? capture_->text() : std::string()});
        HostRecorder::onHostCall(call);
    }

    const std::vector<SeenCall>& seen() const { return seen_; }
    void forget()
    {
        seen_.clear();
        clear();
    }

private:
    const korva_f& device_;
    const StdoutCapture* const& capture_;
    std::vector<SeenCall> seen_;
};

// Native-order 16-bit words as a command payload.
inline std::vector<unsigned char> Words(std::initializer_list<std::uint16_t> words)
{
    std::vector<unsigned char> bytes(words.size() * sizeof(std::uint16_t));
    std::size_t at = 0;
    for (std::uint16_t word : words) {
        std::memcpy(bytes.data() + at, &word, sizeof word);
        at += sizeof word;
    }
    return bytes;
}

// A payload copied to an odd address, as a caller's buffer may be.
class UnalignedPayload {
public:
    explicit UnalignedPayload(const std::vector<unsigned char>& bytes) : storage_(bytes.size() + 1)
    {
        std::memcpy(storage_.data() + 1, bytes.data(), bytes.size());
    }
    const void* data() const { return storage_.data() + 1; }

private:
    std::vector<unsigned char> storage_;
};

class CommandTest : public ::testing::Test {
protected:
    // Filler of output buffers, to see whether the device wrote into them.
    static constexpr unsigned char kUntouched = 0xAA;
    static constexpr int kUntouchedLen = 12345;
    // What the host's own control handling returns in these tests.
    static constexpr int kHostResult = 42;

    CommandTest() : device_(makeDevice()), recorder_(*device_, capturePtr_)
    {
        savedResults_ = standin::hostResults();
        standin::hostResults().deviceIoControl = kHostResult;
        capture_.emplace();
        capturePtr_ = &*capture_;
    }

    ~CommandTest() override
    {
        capturePtr_ = nullptr;
        standin::hostResults() = savedResults_;
    }

    // Starts the record of host calls and log lines afresh; the device keeps its state.
    void Forget()
    {
        capturePtr_ = nullptr;
        capture_.reset();
        capture_.emplace();
        capturePtr_ = &*capture_;
        recorder_.forget();
    }

    std::vector<std::string> LogLines() const { return capture_->lines(); }

    int Command(int code, const std::vector<unsigned char>& payload)
    {
        int outLen = kUntouchedLen;
        return device_->DeviceIoControl(code, payload.data(), static_cast<int>(payload.size()),
                                        nullptr, 0, outLen);
    }

    int WriteOne(std::uint16_t address, std::uint16_t value)
    {
        return Command(korva_control::kWriteRegister, Words({address, value}));
    }

    // The device's answer to a status query (a code it does not settle itself).
    int QueryStatus()
    {
        std::int32_t status = 0;
        int outLen = 0;
        device_->DeviceIoControl(802, nullptr, 0, &status, sizeof status, outLen);
        EXPECT_EQ(outLen, 4);
        return status;
    }

    // The host's Modbus base hands the device a decoded reply.
    int Reply(std::uint16_t first, std::uint16_t second)
    {
        device_->respWords_[0] = first;
        device_->respWords_[1] = second;
        return device_->process_payload(SPModbus::HOLDING_REGISTER, 2);
    }

    DevicePtr device_;
    const StdoutCapture* capturePtr_ = nullptr;
    StateRecorder recorder_;
    std::optional<StdoutCapture> capture_;
    standin::HostResults savedResults_;
};

}  // namespace testsupport
