#include "host/standin/modbus_polling.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <modbus.h>

#include "config/settings_keys.h"
#include "host/standin/host_call.h"
#include "host/standin/round_reader.h"
#include "modbus/register_reads.h"

namespace standin {

namespace {

// A silent device is asked again after 1, 2, 4, then every 8 rounds.
constexpr int kLongestSilentInterval = 8;
// Late replies the log names a device's lateness after, and names again each time it doubles.
constexpr int kLateRepliesNamed = 2;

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

// A reply since the device's last round, late or not, ends its silence.
bool askedThisRound(PollState& state, long replies)
{
    if (replies != state.repliesSeen) {
        state.silentRounds = 0;
    }
    return state.silentRounds == 0 || state.round >= state.askedAgain;
}

void silentOrNot(PollState& state, const RoundReader& reader, long before, long after)
{
    if (after != before) {
        state.silentRounds = 0;
    }
    if (after != before || !reader.unanswered()) {
        return;
    }
    if (++state.silentRounds == 1) {
        state.silentSince = state.round;
    }
    state.askedAgain =
        state.round + std::min(1 << std::min(state.silentRounds - 1, 3), kLongestSilentInterval);
}

// Once its late replies keep coming, the device is named with what they took.
void lateOrNot(PollState& state, const modbus::ModbusLine& line, int slave, RoundOutcome& outcome)
{
    const modbus::LateAnswers late = line.lateAnswers(slave);
    if (late.count == 0) {
        return;
    }
    LateReplies& named = outcome.late;
    named.count = late.count;
    named.latestMs = std::chrono::duration<double, std::milli>(late.worst).count();
    named.timeoutMs = line.options().timeoutMs;
    named.holdingMs = static_cast<int>(std::ceil(named.latestMs * 2 / 10)) * 10;
    if (late.count < kLateRepliesNamed || late.count < 2 * state.lateNamed) {
        return;
    }
    state.lateNamed = late.count;
    outcome.notices.push_back(
        "slave " + std::to_string(slave) + " answers after timeoutMs (" +
        std::to_string(named.timeoutMs) + " ms): " + std::to_string(late.count) +
        " replies came late, the latest " + std::to_string(std::lround(named.latestMs)) +
        " ms after its request; timeoutMs " + std::to_string(named.holdingMs) + " would hold them");
}

}  // namespace

RoundOutcome pollRound(SPModbus& device, DevicePolling& polling, modbus::ModbusLine& line,
                       Json::Value& jsonData)
{
    PollState& state = polling.learnt;
    ++state.round;
    const int slave = line.options().slave;
    const auto start = std::chrono::steady_clock::now();
    // What came meanwhile is read first: a late reply of a silent device ends its silence.
    line.confirmRound();
    const long before = line.repliesFrom(slave);
    RoundOutcome outcome;
    RoundReader reader(device, line, state, outcome);
    if (askedThisRound(state, before)) {
        const RoundEntries entries = entriesOfRound(polling.settings, state);
        reader.readAll(entries.polled, polling.settings.maxGap, entries.avoided);
        for (const modbus::RegisterEntry* entry : entries.retried) {
            reader.retry(*entry);
        }
    } else {
        device.on_error();
        outcome.failures.push_back("not asked: no reply since round " +
                                   std::to_string(state.silentSince) + ", asked again in round " +
                                   std::to_string(state.askedAgain));
    }
    if (!line.confirmRound() && !reader.outOfStep()) {
        reader.outOfStepAfterRead();
    }
    reader.publish(jsonData);
    state.repliesSeen = line.repliesFrom(slave);
    silentOrNot(state, reader, before, state.repliesSeen);
    lateOrNot(state, line, slave, outcome);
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
