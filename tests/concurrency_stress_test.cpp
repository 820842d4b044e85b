// Several host threads drive one device at once, in working mode 1 and in working mode 5. One
// thread polls: it writes each round's readings through the address of the JSON data, hands
// the device the replies to its register writes and completes the round. The others read the
// JSON data out (801, 803), ask for values and the write status, write registers, send JSON
// requests and re-apply the settings. What the host sees must be what one thread alone would
// make it see: alarm states and change reports that follow the readings exactly, read-outs
// that are whole JSON, writes confirmed or failed as their replies say, and no thread waiting
// forever. `make test-tsan` runs this under ThreadSanitizer.
//
// The stand-in host's discipline for the JSON data, whose address command 803 hands out:
// readings are written only by the polling thread, before it completes the round, and the host
// orders its own uses of the data (its writes of readings and its 801 and 803 calls) with a
// lock of its own. The device's lock cannot be taken from outside: without the host's lock a
// reading written while another thread's 801 writes the text would be a data race.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <json/reader.h>

#include "host/standin/host_observer.h"
#include "tests/support/command_fixture.h"
#include "tests/support/discarded_stdout.h"
#include "tests/support/init_setting_run.h"
#include "tests/support/loaded_plugin.h"
#include "tests/support/scratch_working_dir.h"
#include "tests/support/stress_oracle.h"
#include "tests/support/test_cases.h"

namespace {

using Clock = std::chrono::steady_clock;
using testsupport::stress::Oracle;

// How long the polling thread completes rounds; the others stop with it.
constexpr auto kStressTime = std::chrono::milliseconds(1500);
// Far beyond any run that makes progress: past it, the threads are taken as deadlocked.
constexpr auto kDeadlockTimeout = std::chrono::seconds(60);
// The settings are re-applied once per this many completed rounds.
constexpr long kRoundsPerSetting = 40;
// A register write to this address gets a reply that does not match it.
constexpr std::uint16_t kWrongReplyAddress = 0x0BAD;
// What the host's own control handling returns.
constexpr int kHostResult = 42;

// Failures seen on any thread, reported by the test thread once all have stopped.
class Failures {
public:
    void add(const std::string& what)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (++count_ <= 10) {
            first_.push_back(what);
        }
    }
    std::string report() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::string text = std::to_string(count_) + " failure(s)";
        for (const std::string& what : first_) {
            text += "\n  " + what;
        }
        return text;
    }
    bool none() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return count_ == 0;
    }

private:
    mutable std::mutex mutex_;
    long count_ = 0;
    std::vector<std::string> first_;
};

// The stand-in host as these threads see it: it answers every register write with a reply the
// polling thread hands to the device, and keeps the evaluation calls of the current round.
class StressHost : public standin::HostObserver {
public:
    StressHost() { standin::setHostObserver(this); }
    ~StressHost() override { standin::setHostObserver(nullptr); }

    void onHostCall(const standin::HostCall& call) override
    {
        if (call.name == "CheckThresholdBool" || call.name == "CheckThreshold" ||
            call.name == "CheckAOReport") {
            std::lock_guard<std::mutex> lock(mutex_);
            roundCalls_.push_back(call);
        } else if (call.name == "modbus_write_register") {
            const auto address = std::get<std::int64_t>(call.args[0]);
            const auto value = std::get<std::int64_t>(call.args[1]);
            queueReply(address, value, 0);
        } else if (call.name == "modbus_write_registers") {
            const auto address = std::get<std::int64_t>(call.args[0]);
            const auto count = std::get<std::int64_t>(call.args[1]);
            queueReply(address, 16, count);
        }
    }

    // The reply to the last write, once.
    std::optional<std::array<std::uint16_t, 2>> takeReply()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto reply = pendingReply_;
        pendingReply_.reset();
        return reply;
    }

    std::vector<standin::HostCall> takeRoundCalls()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<standin::HostCall> calls;
        calls.swap(roundCalls_);
        return calls;
    }

private:
    // The device echoes a single write's value, or a multiple write's function code and count;
    // at the wrong-reply address it answers with the last word off by one.
    void queueReply(std::int64_t address, std::int64_t first, std::int64_t second)
    {
        const bool wrong = address == kWrongReplyAddress;
        std::lock_guard<std::mutex> lock(mutex_);
        if (second == 0) {
            pendingReply_ = {{static_cast<std::uint16_t>(first + (wrong ? 1 : 0)), 0}};
        } else {
            pendingReply_ = {{static_cast<std::uint16_t>(first),
                              static_cast<std::uint16_t>(second + (wrong ? 1 : 0))}};
        }
    }

    std::mutex mutex_;
    std::optional<std::array<std::uint16_t, 2>> pendingReply_;
    std::vector<standin::HostCall> roundCalls_;
};

struct StressCase : testsupport::NamedCase {
    int mode;
    std::string settings;
};

class ConcurrencyStress : public ::testing::TestWithParam<StressCase> {
protected:
    ConcurrencyStress()
        : oracle_(GetParam().mode), settings_(testsupport::parseJson(GetParam().settings))
    {
        dir_.write("ini/5156.yaml", testsupport::site::kSignalMapFile);
        device_->dataId_ = 5156;
        testsupport::site::PresetReportSettings(device_->aoSettings_);
        savedResults_ = standin::hostResults();
        standin::hostResults().deviceIoControl = kHostResult;
        if (device_->InitSetting(settings_) != standin::hostResults().initSetting) {
            throw std::runtime_error("the settings did not apply");
        }
        data_ = &readingsAddress();
    }
    ~ConcurrencyStress() override { standin::hostResults() = savedResults_; }

    // Runs every thread to its end, or aborts the program when they do not all end in time.
    void Run()
    {
        const std::vector<std::function<void()>> bodies = {
            [this] { Poll(); },        [this] { ReadOut(); },       [this] { ReadOut(); },
            [this] { WriteAndAsk(); }, [this] { ApplySettings(); },
        };
        running_ = static_cast<int>(bodies.size());
        std::vector<std::thread> threads;
        for (const auto& body : bodies) {
            threads.emplace_back([this, body] {
                try {
                    body();
                } catch (const std::exception& e) {
                    failures_.add(std::string("a thread ended by an exception: ") + e.what());
                    stopping_ = true;
                }
                std::lock_guard<std::mutex> lock(doneMutex_);
                --running_;
                done_.notify_all();
            });
        }
        {
            std::unique_lock<std::mutex> lock(doneMutex_);
            if (!done_.wait_for(lock, kDeadlockTimeout, [this] { return running_ == 0; })) {
                std::fprintf(stderr, "%d of %zu threads still running after %lld s: deadlock\n",
                             running_, threads.size(),
                             static_cast<long long>(kDeadlockTimeout.count()));
                std::abort();
            }
        }
        for (auto& thread : threads) {
            thread.join();
        }
    }

    // ---- The polling thread ----

    void Poll()
    {
        const auto end = Clock::now() + kStressTime;
        long round = 0;
        // After the time is up, rounds go on until every other thread has seen the stop: a
        // write issued just before it still gets its reply.
        while (!stopping_ || othersRunning()) {
            ++round;
            {
                std::lock_guard<std::mutex> lock(hostDataMutex_);
                testsupport::site::WriteReadings(*data_, round);
            }
            DeliverReply();
            const long completedBefore = applied_;
            device_->RoundDone();
            const long startedAfter = applying_;
            const std::string fault =
                oracle_.checkRound(round, host_.takeRoundCalls(), completedBefore, startedAfter);
            if (!fault.empty()) {
                failures_.add("round " + std::to_string(round) + ": " + fault);
            }
            roundsDone_ = round;
            if (Clock::now() >= end) {
                stopping_ = true;
            }
        }
    }

    bool othersRunning()
    {
        std::lock_guard<std::mutex> lock(doneMutex_);
        return running_ > 1;
    }

    // The host's Modbus base hands the device the reply to a write on its polling thread.
    void DeliverReply()
    {
        if (const auto reply = host_.takeReply()) {
            device_->respWords_[0] = (*reply)[0];
            device_->respWords_[1] = (*reply)[1];
            if (device_->process_payload(SPModbus::HOLDING_REGISTER, 2) != 0) {
                failures_.add("a reply to a write was not judged");
            }
        }
    }

    // ---- Threads that read the JSON data out and ask the device ----

    void ReadOut()
    {
        while (!stopping_) {
            ReadJsonText();
            ReadJsonAddress();
            AskStatus();
            AskValue();
        }
    }

    void ReadJsonText()
    {
        std::vector<char> out(8192);
        int outLen = 0;
        int result;
        {
            std::lock_guard<std::mutex> lock(hostDataMutex_);
            result = device_->DeviceIoControl(korva_control::kJsonText, nullptr, 0, out.data(),
                                              static_cast<int>(out.size()), outLen);
        }
        if (result != 0 || outLen <= 0 || outLen > static_cast<int>(out.size())) {
            failures_.add("801 gave " + std::to_string(result) + " with length " +
                          std::to_string(outLen));
            return;
        }
        const std::string fault = oracle_.checkJsonText(std::string(out.data(), outLen));
        if (!fault.empty()) {
            failures_.add("801: " + fault);
        }
    }

    void ReadJsonAddress()
    {
        Json::Value* address = nullptr;
        int outLen = 0;
        int result;
        {
            std::lock_guard<std::mutex> lock(hostDataMutex_);
            result = device_->DeviceIoControl(korva_control::kJsonAddress, nullptr, 0, &address,
                                              sizeof address, outLen);
        }
        if (result != 0 || address != data_) {
            failures_.add("803 handed out another address");
        }
    }

    int AskStatus()
    {
        std::int32_t status = 0;
        int outLen = 0;
        const int result =
            device_->DeviceIoControl(802, nullptr, 0, &status, sizeof status, outLen);
        if (result != kHostResult || outLen != 4 ||
            (status != korva_control::kWritePending && status != korva_control::kWriteConfirmed &&
             status != korva_control::kWriteFailed)) {
            failures_.add("status query gave " + std::to_string(result) + ", length " +
                          std::to_string(outLen) + ", status " + std::to_string(status));
        }
        return status;
    }

    void AskValue()
    {
        // Once a round has completed, its data is fresh for the whole run.
        const bool roundCompleted = roundsDone_ > 0;
        try {
            device_->Get_Value(7, "temp1");
            failures_.add("Get_Value returned a value");
        } catch (const std::out_of_range& e) {
            const std::string reason = e.what();
            if (reason != "不支持变量" && (roundCompleted || reason != "数据未就绪")) {
                failures_.add("Get_Value said " + reason);
            }
        }
    }

    // ---- The thread that writes registers and sends JSON requests ----

    void WriteAndAsk()
    {
        for (int i = 0; !stopping_; ++i) {
            const bool wrongReply = i % 7 == 3;
            const std::uint16_t address =
                wrongReply ? kWrongReplyAddress : static_cast<std::uint16_t>(i % 100);
            const int expected =
                wrongReply ? korva_control::kWriteFailed : korva_control::kWriteConfirmed;
            switch (i % 4) {
                case 0:
                    Expect(Command(korva_control::kWriteRegister,
                                   testsupport::Words({address, static_cast<std::uint16_t>(i)})),
                           0, "206");
                    ExpectWriteOutcome(expected, "206");
                    break;
                case 1: {
                    std::vector<std::uint16_t> words = {address};
                    words.resize(static_cast<std::size_t>(2 + i % 5),
                                 static_cast<std::uint16_t>(i));
                    Expect(Command(korva_control::kWriteRegisters, WordBytes(words)), 0, "210");
                    ExpectWriteOutcome(expected, "210");
                    break;
                }
                case 2:
                    Expect(Command(korva_control::kJsonControl, Text(R"({"signal_id": "A"})")),
                           kHostResult, "310");
                    Expect(AskStatus(), korva_control::kWritePending, "status after 310");
                    break;
                default:
                    // Passed on unread in working mode 1, refused as no JSON in the others.
                    Expect(Command(korva_control::kJsonControlByMode, Text("{no json")),
                           GetParam().mode == 1 ? kHostResult : -1, "320");
                    Expect(AskStatus(), korva_control::kWritePending, "status after 320");
                    break;
            }
        }
    }

    int Command(int code, const std::vector<unsigned char>& payload)
    {
        int outLen = 0;
        return device_->DeviceIoControl(code, payload.data(), static_cast<int>(payload.size()),
                                        nullptr, 0, outLen);
    }

    static std::vector<unsigned char> Text(const std::string& text)
    {
        return std::vector<unsigned char>(text.begin(), text.end());
    }

    static std::vector<unsigned char> WordBytes(const std::vector<std::uint16_t>& words)
    {
        std::vector<unsigned char> bytes(words.size() * 2);
        std::memcpy(bytes.data(), words.data(), bytes.size());
        return bytes;
    }

    void Expect(int actual, int expected, const char* what)
    {
        if (actual != expected) {
            failures_.add(std::string(what) + " gave " + std::to_string(actual) + ", not " +
                          std::to_string(expected));
        }
    }

    // The polling thread delivers the reply within a round or two; the status shows it.
    void ExpectWriteOutcome(int expected, const char* what)
    {
        const auto deadline = Clock::now() + kDeadlockTimeout / 2;
        int status;
        while ((status = AskStatus()) == korva_control::kWritePending) {
            if (Clock::now() > deadline) {
                failures_.add(std::string(what) + " was never judged");
                return;
            }
            std::this_thread::yield();
        }
        Expect(status, expected, what);
        ++writesJudged_;
    }

    // ---- The thread that re-applies the settings ----

    void ApplySettings()
    {
        long appliedAt = 0;
        while (!stopping_) {
            if (roundsDone_ < appliedAt + kRoundsPerSetting) {
                std::this_thread::yield();
                continue;
            }
            appliedAt = roundsDone_;
            const long index = applying_ + 1;
            applying_ = index;
            const int result = device_->InitSetting(settings_);
            applied_ = index;
            Expect(result, standin::hostResults().initSetting, "InitSetting");
        }
    }

    // The address of the JSON data, as the host gets it.
    Json::Value& readingsAddress()
    {
        Json::Value* address = nullptr;
        int outLen = 0;
        if (device_->DeviceIoControl(korva_control::kJsonAddress, nullptr, 0, &address,
                                     sizeof address, outLen) != 0) {
            throw std::runtime_error("command 803 gave no address");
        }
        return *address;
    }

    testsupport::ScratchWorkingDir dir_;
    testsupport::DiscardedStdout quiet_;
    StressHost host_;
    testsupport::DevicePtr device_ = testsupport::makeDevice();
    Oracle oracle_;
    Json::Value settings_;
    standin::HostResults savedResults_;
    Json::Value* data_ = nullptr;

    std::mutex hostDataMutex_;  // the host's own lock for its uses of the JSON data
    Failures failures_;
    std::atomic<bool> stopping_{false};
    std::atomic<long> roundsDone_{0};
    std::atomic<long> writesJudged_{0};
    // Numbers of the settings applications started and completed.
    std::atomic<long> applying_{0};
    std::atomic<long> applied_{0};

    std::mutex doneMutex_;
    std::condition_variable done_;
    int running_ = 0;
};

TEST_P(ConcurrencyStress, HostSeesWhatOneThreadAloneWouldMakeItSee)
{
    Run();

    EXPECT_TRUE(failures_.none()) << failures_.report();
    // Every kind of work was done while rounds completed.
    EXPECT_GT(applied_.load(), 0);
    EXPECT_GT(writesJudged_.load(), 0);
    EXPECT_GT(oracle_.textsChecked(), 0);
    EXPECT_GT(oracle_.roundsCheckedExactly(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    WorkingModes, ConcurrencyStress,
    ::testing::Values(StressCase{"SignalMap", 1, R"({"appSetting": {"b_mode": 1}})"},
                      StressCase{"ThresholdLevels", 5, testsupport::site::kLevelSettings}),
    testsupport::CaseName());

}  // namespace
