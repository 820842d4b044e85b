#include "host/standin/modbus_polling.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <modbus.h>

#include "config/settings_keys.h"
#include "host/standin/host_call.h"
#include "modbus/plausible_value.h"
#include "modbus/register_reads.h"

namespace standin {

namespace {

constexpr int kLongestRetryInterval = 64;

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

// What to do about a value that cannot be right: its order is the likely cause.
constexpr const char* kCheckOrder = "check its wordOrder/byteOrder";

// "iL1 reads -2.5023413e+38: check its wordOrder/byteOrder (...)", for a raw value in doubt.
std::string doubtText(const modbus::RegisterEntry& entry, double raw, modbus::Doubt doubt)
{
    const std::string why = doubt == modbus::Doubt::Subnormal
                                ? std::string("a subnormal ") + modbus::typeName(entry.type)
                                : modbus::aTypeName(entry.type) + " of magnitude above " +
                                      shortestGText(modbus::kPlausibleMagnitude, false);
    return entry.key + " reads " + shortestGText(raw, entry.type == modbus::RegisterType::F32) +
           ": " + kCheckOrder + " (" + why + " cannot be right; kept as read)";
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

    // Reads the entries. The plan of what is left is made again after every request: a request
    // that times out leaves its shape owed, and what follows is read in requests of other
    // shapes. While the round can still complete and something cannot be read, the owed
    // replies are waited for. Once the line is out of step, what is left fails: not read.
    void readAll(std::vector<const modbus::RegisterEntry*> left, int maxGap,
                 const modbus::RefusedRegisters& avoided)
    {
        while (!left.empty() && !outOfStep_) {
            const modbus::ReadPlan plan =
                modbus::planReadsAvoiding(left, maxGap, avoided, line_.owedShapes());
            if (!plan.unread.empty() && outcome_.failures.empty() && line_.awaitOwedReply()) {
                if (line_.takeOutOfStep()) {
                    outOfStepBeforeRead();
                }
                continue;
            }
            if (plan.requests.empty()) {
                for (const modbus::RegisterEntry* entry : plan.unread) {
                    notRead(*entry);
                }
                return;
            }
            const modbus::ReadRequest& request = plan.requests.front();
            read(request);
            left.erase(std::remove_if(left.begin(), left.end(),
                                      [&request](const modbus::RegisterEntry* entry) {
                                          return std::find(request.entries.begin(),
                                                           request.entries.end(),
                                                           entry) != request.entries.end();
                                      }),
                       left.end());
        }
        if (outOfStep_) {
            for (const modbus::ReadRequest& request : modbus::planReads(left, maxGap, avoided)) {
                read(request);  // each one fails: not read
            }
        }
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
            const double raw =
                modbus::decodeRaw(*entry, words.data() + (entry->address - request.address));
            if (entry->isBit()) {
                keep(*entry, Json::Value(raw != 0));
            } else if (const auto reading = checkedReading(*entry, raw)) {
                keep(*entry, jsonNumber(*reading));
            }
        }
    }

    // The scaled reading of a raw value, or nothing when it is no reading (a failed read).
    std::optional<double> checkedReading(const modbus::RegisterEntry& entry, double raw)
    {
        const double reading = raw * entry.scale + entry.offset;
        if (!std::isfinite(reading)) {
            forget(entry);
            fail(describeEntry(entry) + ": decodes to " + std::to_string(reading) +
                 ", not a reading");
            return std::nullopt;
        }
        const modbus::Doubt doubt = modbus::doubtAbout(entry.type, raw);
        // The plug-in takes every reading as a single-precision float: past its range the
        // reading would reach the thresholds as an infinity.
        if (!std::isfinite(static_cast<float>(reading))) {
            forget(entry);
            fail(describeEntry(entry) + ": reads " + shortestDoubleText(reading) +
                 " after scale and offset, beyond a single-precision float, not a reading" +
                 (doubt == modbus::Doubt::None ? "" : std::string(": ") + kCheckOrder));
            return std::nullopt;
        }
        if (doubt != modbus::Doubt::None && state_.doubted.insert(entry.key).second) {
            outcome_.notices.push_back(doubtText(entry, raw, doubt));
            outcome_.doubtful.push_back(entry.key);
        }
        return reading;
    }

    void keep(const modbus::RegisterEntry& entry, Json::Value reading)
    {
        jsonData_[entry.key] = std::move(reading);
        stored_.push_back(&entry);
        ++outcome_.readings;
        outcome_.readKeys.push_back(entry.key);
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

// A round's entries: those polled, the refused ones whose turn it is to be tried alone again,
// and the registers no request may read across, refused ones mapped or not.
struct RoundEntries {
    std::vector<const modbus::RegisterEntry*> polled;
    std::vector<const modbus::RegisterEntry*> retried;
    modbus::RefusedRegisters avoided;
};

RoundEntries entriesOfRound(const modbus::ModbusSettings& settings, const PollState& state)
{
    RoundEntries entries;
    entries.avoided = state.refusedGaps;
    for (const modbus::RegisterEntry& entry : settings.registers) {
        const auto refusal = state.refused.find(entry.key);
        if (refusal == state.refused.end()) {
            entries.polled.push_back(&entry);
            continue;
        }
        for (int word = 0; word < entry.words(); ++word) {
            entries.avoided.insert({entry.table, entry.address + word});
        }
        if (refusal->second.retryRound <= state.round) {
            entries.retried.push_back(&entry);
        }
    }
    return entries;
}

}  // namespace

RoundOutcome pollRound(SPModbus& device, DevicePolling& polling, modbus::ModbusLine& line,
                       Json::Value& jsonData)
{
    PollState& state = polling.learnt;
    ++state.round;
    const auto start = std::chrono::steady_clock::now();
    RoundOutcome outcome;
    RoundReader reader(device, line, jsonData, state, outcome);
    const RoundEntries entries = entriesOfRound(polling.settings, state);
    reader.readAll(entries.polled, polling.settings.maxGap, entries.avoided);
    for (const modbus::RegisterEntry* entry : entries.retried) {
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
