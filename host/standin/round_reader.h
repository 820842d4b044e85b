#pragma once
// One device's reads in one polling round (modbus_polling.h): each request, split where the
// device refuses part of it, its readings held back until the round is known to be in step.

#include <optional>
#include <string>
#include <vector>

#include <json/value.h>

#include "host/sp_modbus.h"
#include "host/standin/modbus_polling.h"
#include "modbus/modbus_line.h"
#include "modbus/register_reads.h"

namespace standin {

class RoundReader {
public:
    RoundReader(SPModbus& device, modbus::ModbusLine& line, PollState& state, RoundOutcome& outcome)
        : device_(device), line_(line), state_(state), outcome_(outcome)
    {
    }

    // Reads the entries. The plan of what is left is made again after every request: a request
    // whose reply is owed leaves its shape owed, and what follows is read in requests of other
    // shapes; when only owed shapes are left, their late reply is waited for once, a reply
    // timeout at most. Once the device's round has ended (a timeout, the line out of step or
    // never quiet, a stop, the device gone), what is left fails: not read.
    void readAll(std::vector<const modbus::RegisterEntry*> left, int maxGap,
                 const modbus::RefusedRegisters& avoided);
    // A refused entry, tried alone again: answered, it rejoins the rounds.
    void retry(const modbus::RegisterEntry& entry);

    // Whether the device's round ended early, and whether because it did not answer.
    bool ended() const { return !endedWhy_.empty(); }
    bool unanswered() const { return unanswered_; }
    bool outOfStep() const { return outOfStep_; }
    // One came after the round's last reply: that reply, and those before it, may each have
    // been an earlier request's.
    void outOfStepAfterRead();
    // In step, the round's readings go into the JSON data; out of step, none does.
    void publish(Json::Value& jsonData);

private:
    enum class Result { Answered, Refused, Failed };
    struct Staged {
        const modbus::RegisterEntry* entry;
        Json::Value reading;  // a number, or true/false for a bit
    };

    Result read(const modbus::ReadRequest& request);
    void readNext(std::vector<const modbus::RegisterEntry*>& left,
                  const modbus::ReadRequest& request);
    void ended(const modbus::ReadReply& reply, const std::string& request);
    void stage(const modbus::ReadRequest& request, const std::vector<std::uint16_t>& words);
    // The scaled reading of a raw value, or nothing when it is no reading (a failed read).
    std::optional<double> checkedReading(const modbus::RegisterEntry& entry, double raw);
    void fail(const std::string& failure);
    void split(const modbus::ReadRequest& request, const std::string& error);
    void refuse(const modbus::RegisterEntry& entry, const std::string& error);
    void refuseGaps(const modbus::ReadRequest& request,
                    const std::vector<modbus::ReadRequest>& parts);

    SPModbus& device_;
    modbus::ModbusLine& line_;
    PollState& state_;
    RoundOutcome& outcome_;
    std::string endedWhy_;  // "not read: ..." for what is left
    bool unanswered_ = false;
    bool outOfStep_ = false;
    bool waited_ = false;
    std::vector<Staged> staged_;
    // Keys whose reading is no reading (NaN, beyond a float): out of the JSON data.
    std::vector<const modbus::RegisterEntry*> forgotten_;
};

}  // namespace standin
