#include "host/standin/modbus_polling.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>

#include <modbus.h>

#include "host/standin/host_call.h"
#include "modbus/register_reads.h"

namespace standin {

namespace {

// A register entry the device refuses: when to try it alone again, and the rounds till then.
struct Refusal {
    int retryRound = 0;
    int interval = 1;
};
constexpr int kLongestRetryInterval = 64;

// What the rounds have learnt about the device's register map.
struct PollState {
    int round = 0;
    std::map<std::string, Refusal> refused;  // by key
    modbus::RefusedRegisters refusedGaps;    // refused registers no entry maps
};

// SPModbus's layout is the unit's, shared with the plug-in, so the stand-in keeps what its
// polling needs beside each device instead of inside it.
struct ModbusState {
    std::optional<modbus::ModbusSettings> settings;
    PollState poll;
    modbus::ModbusLine* line = nullptr;
};

std::mutex& stateMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::map<const SPModbus*, ModbusState>& states()
{
    static std::map<const SPModbus*, ModbusState> byDevice;
    return byDevice;
}

// Whole numbers are stored as JSON integers, so the device's JSON text shows 231, not 231.0.
Json::Value jsonNumber(double value)
{
    if (std::floor(value) == value && std::fabs(value) < 9.0e15) {
        return Json::Value(static_cast<Json::Int64>(value));
    }
    return Json::Value(value);
}

std::string describeEntry(const modbus::RegisterEntry& entry)
{
    return modbus::ReadRequest{entry.table, entry.address, entry.words(), {&entry}}.describe();
}

// One round's reads: each request, split where the device refuses part of it.
class RoundReader {
public:
    RoundReader(SPModbus& device, modbus::ModbusLine& line, Json::Value& jsonData, PollState& state,
                RoundOutcome& outcome)
        : device_(device), line_(line), jsonData_(jsonData), state_(state), outcome_(outcome)
    {
    }

    enum class Result { Answered, Refused, Failed, OutOfStep };

    Result read(const modbus::ReadRequest& request)
    {
        if (outOfStep_) {
            fail(request.describe() + ": not read: the line is out of step");
            return Result::Failed;
        }
        // A late reply of this shape to an earlier request would pass for this one's.
        if (line_.owes(modbus::replyShape(request))) {
            fail(request.describe() + ": " + kOwedShape);
            return Result::Failed;
        }
        std::vector<std::uint16_t> words(static_cast<std::size_t>(request.count));
        const modbus::ReadReply reply =
            line_.read(request.table, request.address, request.count, words.data());
        if (reply.answered()) {
            outcome_.answered.push_back(
                {request.describe(), line_.lastTurnaroundMs(), line_.lastReplyMs()});
            store(request, words);
            return Result::Answered;
        }
        if (reply.exception == MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS ||
            reply.exception == MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE) {
            split(request, reply.error);
            return Result::Refused;
        }
        fail(request.describe() + ": " + reply.error);
        if (reply.outOfStep) {
            outOfStep_ = true;
            return Result::OutOfStep;
        }
        return Result::Failed;
    }

    // Where a late reply of an earlier request's shape may still come.
    static constexpr const char* kOwedShape =
        "not read: a late reply of its shape to an earlier request may still come";

    void notRead(const modbus::RegisterEntry& entry)
    {
        fail(describeEntry(entry) + ": " + kOwedShape);
    }
    bool outOfStep() const { return outOfStep_; }
    // A frame no request explains came while waiting for a late reply.
    void outOfStepBeforeRead()
    {
        outOfStep_ = true;
        fail("the line is out of step: a reply no request explains came");
    }
    // One came after the round's last reply: that reply, and those before it, may each have
    // been an earlier request's.
    void outOfStepAfterRead()
    {
        outOfStep_ = true;
        fail("the line is out of step: a reply no request explains came after the last one");
    }

    // Out of step, no reply of the round is known to be its request's: none of its readings
    // is kept.
    void forgetRoundIfOutOfStep()
    {
        if (!outOfStep_) {
            return;
        }
        for (const modbus::RegisterEntry* entry : stored_) {
            forget(*entry);
        }
        outcome_.readings = 0;
        stored_.clear();
    }

    // A refused entry, tried alone again: answered, it rejoins the rounds.
    void retry(const modbus::RegisterEntry& entry)
    {
        Refusal& refusal = state_.refused[entry.key];
        if (outOfStep_ || line_.owes(modbus::replyShape(entry.table, entry.words()))) {
            return;  // tried again next round
        }
        const Result result =
            read(modbus::ReadRequest{entry.table, entry.address, entry.words(), {&entry}});
        if (result == Result::Answered) {
            state_.refused.erase(entry.key);
            outcome_.notices.push_back(describeEntry(entry) + ": answered again, read every round");
        } else if (result == Result::Refused) {
            refusal.interval = std::min(2 * refusal.interval, kLongestRetryInterval);
            refusal.retryRound = state_.round + refusal.interval;
        }
    }

private:
    void store(const modbus::ReadRequest& request, const std::vector<std::uint16_t>& words)
    {
        for (const modbus::RegisterEntry* entry : request.entries) {
            const double reading = modbus::decodeReading(*entry, request, words.data());
            if (!std::isfinite(reading)) {
                forget(*entry);
                fail(describeEntry(*entry) + ": decodes to " + std::to_string(reading) +
                     ", not a reading");
                continue;
            }
            // The plug-in takes every reading as a single-precision float: past its range the
            // reading would reach the thresholds as an infinity.
            if (!std::isfinite(static_cast<float>(reading))) {
                forget(*entry);
                fail(describeEntry(*entry) + ": reads " + shortestDoubleText(reading) +
                     " after scale and offset, beyond a single-precision float, not a reading");
                continue;
            }
            jsonData_[entry->key] = jsonNumber(reading);
            stored_.push_back(entry);
            ++outcome_.readings;
            outcome_.readKeys.push_back(entry->key);
        }
    }

    // Without a reading of its own, the key must not keep an earlier one.
    void forget(const modbus::RegisterEntry& entry)
    {
        if (jsonData_.isObject()) {
            jsonData_.removeMember(entry.key);
        }
    }

    void fail(const std::string& failure)
    {
        device_.on_error();
        outcome_.failures.push_back(failure);
    }

    void split(const modbus::ReadRequest& request, const std::string& error)
    {
        if (request.entries.size() == 1 && request.count == request.entries[0]->words()) {
            refuse(*request.entries[0], error);
            return;
        }
        // Across gaps first: when every part is answered, the gaps hold what was refused.
        const auto parts = modbus::planReads(request.entries, 0, state_.refusedGaps);
        if (parts.size() > 1) {
            bool allAnswered = true;
            for (const modbus::ReadRequest& part : parts) {
                allAnswered = read(part) == Result::Answered && allAnswered;
            }
            if (allAnswered) {
                refuseGaps(request, parts);
            }
            return;
        }
        const auto middle = request.entries.begin() + static_cast<long>(request.entries.size() / 2);
        for (const auto& half :
             {std::vector<const modbus::RegisterEntry*>(request.entries.begin(), middle),
              std::vector<const modbus::RegisterEntry*>(middle, request.entries.end())}) {
            for (const modbus::ReadRequest& part : modbus::planReads(half, 0, state_.refusedGaps)) {
                read(part);
            }
        }
    }

    void refuse(const modbus::RegisterEntry& entry, const std::string& error)
    {
        forget(entry);
        if (state_.refused.count(entry.key) != 0) {
            return;  // a retry; retry() sets the next one
        }
        state_.refused[entry.key] = Refusal{state_.round + 1, 1};
        outcome_.notices.push_back(describeEntry(entry) + " refused by the device (" + error +
                                   "): left out of the rounds, tried alone again after 1, 2, 4 "
                                   "... 64 rounds");
    }

    void refuseGaps(const modbus::ReadRequest& request,
                    const std::vector<modbus::ReadRequest>& parts)
    {
        for (std::size_t i = 1; i < parts.size(); ++i) {
            for (int address = parts[i - 1].address + parts[i - 1].count;
                 address < parts[i].address; ++address) {
                state_.refusedGaps.insert({request.table, address});
            }
        }
        outcome_.notices.push_back(request.describe() +
                                   ": the device refuses registers between the entries; they "
                                   "are no longer read across");
    }

    SPModbus& device_;
    modbus::ModbusLine& line_;
    Json::Value& jsonData_;
    PollState& state_;
    RoundOutcome& outcome_;
    bool outOfStep_ = false;
    std::vector<const modbus::RegisterEntry*> stored_;  // this round's readings
};

PollState& pollStateOf(const SPModbus& device)
{
    std::lock_guard<std::mutex> lock(stateMutex());
    return states()[&device].poll;
}

}  // namespace

const modbus::ModbusSettings* modbusSettingsOf(const SPModbus& device)
{
    std::lock_guard<std::mutex> lock(stateMutex());
    const auto found = states().find(&device);
    if (found == states().end() || !found->second.settings) {
        return nullptr;
    }
    return &*found->second.settings;
}

void attachModbusLine(SPModbus& device, modbus::ModbusLine* line)
{
    std::lock_guard<std::mutex> lock(stateMutex());
    states()[&device].line = line;
}

modbus::ModbusLine* attachedLine(const SPModbus& device)
{
    std::lock_guard<std::mutex> lock(stateMutex());
    const auto found = states().find(&device);
    return found == states().end() ? nullptr : found->second.line;
}

void storeModbusSettings(const SPModbus& device, const modbus::ModbusSettings& settings)
{
    std::lock_guard<std::mutex> lock(stateMutex());
    ModbusState& state = states()[&device];
    state.settings = settings;
    state.poll = PollState{};
}

void forgetModbusDevice(const SPModbus& device)
{
    std::lock_guard<std::mutex> lock(stateMutex());
    states().erase(&device);
}

RoundOutcome pollRound(SPModbus& device, modbus::ModbusLine& line, Json::Value& jsonData)
{
    const modbus::ModbusSettings* settings = modbusSettingsOf(device);
    if (settings == nullptr) {
        throw std::logic_error("the device's settings have no \"modbusSetting\"");
    }
    PollState& state = pollStateOf(device);
    ++state.round;
    const auto start = std::chrono::steady_clock::now();
    RoundOutcome outcome;
    RoundReader reader(device, line, jsonData, state, outcome);
    std::vector<const modbus::RegisterEntry*> polled;
    std::vector<const modbus::RegisterEntry*> retried;
    // No request reads across a refused register, mapped or not.
    modbus::RefusedRegisters avoided = state.refusedGaps;
    for (const modbus::RegisterEntry& entry : settings->registers) {
        const auto refusal = state.refused.find(entry.key);
        if (refusal == state.refused.end()) {
            polled.push_back(&entry);
            continue;
        }
        for (int word = 0; word < entry.words(); ++word) {
            avoided.insert({entry.table, entry.address + word});
        }
        if (refusal->second.retryRound <= state.round) {
            retried.push_back(&entry);
        }
    }
    // The plan of what is left is made again after every request: a request that times out
    // leaves its shape owed, and what follows is read in requests of other shapes. While the
    // round can still complete and something cannot be read, the owed replies are waited for.
    std::vector<const modbus::RegisterEntry*> left = polled;
    while (!left.empty() && !reader.outOfStep()) {
        const modbus::ReadPlan plan =
            modbus::planReadsAvoiding(left, settings->maxGap, avoided, line.owedShapes());
        if (!plan.unread.empty() && outcome.failures.empty() && line.awaitOwedReply()) {
            if (line.takeOutOfStep()) {
                reader.outOfStepBeforeRead();
            }
            continue;
        }
        if (plan.requests.empty()) {
            for (const modbus::RegisterEntry* entry : plan.unread) {
                reader.notRead(*entry);
            }
            break;
        }
        const modbus::ReadRequest& request = plan.requests.front();
        reader.read(request);
        left.erase(std::remove_if(left.begin(), left.end(),
                                  [&request](const modbus::RegisterEntry* entry) {
                                      return std::find(request.entries.begin(),
                                                       request.entries.end(),
                                                       entry) != request.entries.end();
                                  }),
                   left.end());
    }
    if (reader.outOfStep()) {
        for (const modbus::ReadRequest& request :
             modbus::planReads(left, settings->maxGap, avoided)) {
            reader.read(request);  // each one fails: not read
        }
    }
    for (const modbus::RegisterEntry* entry : retried) {
        reader.retry(*entry);
    }
    if (!reader.outOfStep() && !line.confirmInStep()) {
        reader.outOfStepAfterRead();
    }
    reader.forgetRoundIfOutOfStep();
    for (std::string& notice : line.takeNotices()) {
        outcome.notices.push_back(std::move(notice));
    }
    outcome.elapsedMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (outcome.failures.empty()) {
        device.RoundDone();
        outcome.completed = true;
    }
    return outcome;
}

}  // namespace standin
