#include "host/standin/round_reader.h"

#include <algorithm>
#include <cmath>

#include <modbus.h>

#include "host/standin/host_call.h"
#include "modbus/plausible_value.h"

namespace standin {

namespace {

constexpr int kLongestRetryInterval = 64;

// Where a late reply of an earlier request's shape may still come.
constexpr const char* kOwedShape =
    "not read: a late reply of its shape to an earlier request may still come";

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

bool reads(const modbus::ReadRequest& request, const modbus::RegisterEntry* entry)
{
    return std::find(request.entries.begin(), request.entries.end(), entry) !=
           request.entries.end();
}

}  // namespace

RoundReader::Result RoundReader::read(const modbus::ReadRequest& request)
{
    if (ended()) {
        fail(request.describe() + ": " + endedWhy_);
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
        stage(request, words);
        return Result::Answered;
    }
    if (reply.exception == MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS ||
        reply.exception == MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE) {
        split(request, reply.error);
        return Result::Refused;
    }
    fail(request.describe() + ": " + reply.error);
    ended(reply, request.describe());
    return Result::Failed;
}

// After a timeout the device's other requests wait for the next round; after the line went
// out of step, never went quiet or was lost, nothing more is read this round.
void RoundReader::ended(const modbus::ReadReply& reply, const std::string& request)
{
    switch (reply.failure) {
        case modbus::LineFailure::TimedOut:
            unanswered_ = true;
            endedWhy_ = "not read: the device did not answer " + request + " this round";
            break;
        case modbus::LineFailure::OutOfStep:
            outOfStep_ = true;
            endedWhy_ = "not read: the line is out of step";
            break;
        case modbus::LineFailure::NeverQuiet:
            endedWhy_ = "not read: the line never went quiet";
            break;
        case modbus::LineFailure::Stopped:
            endedWhy_ = "not read: stopped";
            break;
        case modbus::LineFailure::Gone:
            endedWhy_ = "not read: " + reply.error;
            break;
        case modbus::LineFailure::None:
        case modbus::LineFailure::Exception:
        case modbus::LineFailure::Damaged:
            break;
    }
}

void RoundReader::readAll(std::vector<const modbus::RegisterEntry*> left, int maxGap,
                          const modbus::RefusedRegisters& avoided)
{
    while (!left.empty() && !ended()) {
        const modbus::ReadPlan plan =
            modbus::planReadsAvoiding(left, maxGap, avoided, line_.owedShapes());
        if (!plan.requests.empty()) {
            readNext(left, plan.requests.front());
            continue;
        }
        const auto timeout = std::chrono::milliseconds(line_.options().timeoutMs);
        if (!waited_) {
            waited_ = true;
            const bool came = line_.awaitOwedReply(timeout);
            if (line_.takeOutOfStep()) {
                outOfStep_ = true;
                endedWhy_ = "not read: the line is out of step";
                fail("the line is out of step: a reply no request explains came");
            } else if (came) {
                continue;
            } else {
                unanswered_ = true;
            }
        }
        for (const modbus::RegisterEntry* entry : plan.unread) {
            fail(describeEntry(*entry) + ": " + (ended() ? endedWhy_ : kOwedShape));
        }
        return;
    }
    for (const modbus::ReadRequest& request : modbus::planReads(left, maxGap, avoided)) {
        read(request);  // each one fails: not read
    }
}

void RoundReader::readNext(std::vector<const modbus::RegisterEntry*>& left,
                           const modbus::ReadRequest& request)
{
    read(request);
    left.erase(std::remove_if(left.begin(), left.end(),
                              [&request](const modbus::RegisterEntry* entry) {
                                  return reads(request, entry);
                              }),
               left.end());
}

void RoundReader::retry(const modbus::RegisterEntry& entry)
{
    Refusal& refusal = state_.refused[entry.key];
    if (ended() || line_.owes(modbus::replyShape(entry.table, entry.words()))) {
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

void RoundReader::outOfStepAfterRead()
{
    outOfStep_ = true;
    fail("the line is out of step: a reply no request explains came after the last one");
}

void RoundReader::stage(const modbus::ReadRequest& request, const std::vector<std::uint16_t>& words)
{
    for (const modbus::RegisterEntry* entry : request.entries) {
        const double raw =
            modbus::decodeRaw(*entry, words.data() + (entry->address - request.address));
        if (entry->isBit()) {
            staged_.push_back({entry, Json::Value(raw != 0)});
        } else if (const auto reading = checkedReading(*entry, raw)) {
            staged_.push_back({entry, jsonNumber(*reading)});
        }
    }
}

std::optional<double> RoundReader::checkedReading(const modbus::RegisterEntry& entry, double raw)
{
    const double reading = raw * entry.scale + entry.offset;
    if (!std::isfinite(reading)) {
        forgotten_.push_back(&entry);
        fail(describeEntry(entry) + ": decodes to " + std::to_string(reading) + ", not a reading");
        return std::nullopt;
    }
    const modbus::Doubt doubt = modbus::doubtAbout(entry.type, raw);
    // The plug-in takes every reading as a single-precision float: past its range the reading
    // would reach the thresholds as an infinity.
    if (!std::isfinite(static_cast<float>(reading))) {
        forgotten_.push_back(&entry);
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

void RoundReader::publish(Json::Value& jsonData)
{
    // Without a reading of its own, the key must not keep an earlier one.
    for (const modbus::RegisterEntry* entry : forgotten_) {
        if (jsonData.isObject()) jsonData.removeMember(entry->key);
    }
    for (const Staged& staged : staged_) {
        if (outOfStep_) {
            outcome_.withheld.push_back(staged.entry->key);
            continue;
        }
        jsonData[staged.entry->key] = staged.reading;
        ++outcome_.readings;
        outcome_.readKeys.push_back(staged.entry->key);
    }
    if (!outcome_.withheld.empty()) {
        outcome_.withheldWhy =
            "the line was out of step, so a reply may have been another request's";
    }
}

void RoundReader::fail(const std::string& failure)
{
    device_.on_error();
    outcome_.failures.push_back(failure);
}

void RoundReader::split(const modbus::ReadRequest& request, const std::string& error)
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

void RoundReader::refuse(const modbus::RegisterEntry& entry, const std::string& error)
{
    forgotten_.push_back(&entry);
    if (state_.refused.count(entry.key) != 0) {
        return;  // a retry; retry() sets the next one
    }
    state_.refused[entry.key] = Refusal{state_.round + 1, 1};
    outcome_.notices.push_back(describeEntry(entry) + " refused by the device (" + error +
                               "): left out of the rounds, tried alone again after 1, 2, 4 "
                               "... 64 rounds");
}

void RoundReader::refuseGaps(const modbus::ReadRequest& request,
                             const std::vector<modbus::ReadRequest>& parts)
{
    for (std::size_t i = 1; i < parts.size(); ++i) {
        for (int address = parts[i - 1].address + parts[i - 1].count; address < parts[i].address;
             ++address) {
            state_.refusedGaps.insert({request.table, address});
        }
    }
    outcome_.notices.push_back(request.describe() +
                               ": the device refuses registers between the entries; they "
                               "are no longer read across");
}

}  // namespace standin
