#include "modbus/register_reads.h"

#include <algorithm>
#include <cstring>

#include <modbus.h>

#include "modbus/frame_timing.h"

namespace modbus {

namespace {

// Whether a read from `from` up to `to` (not included) reaches into a refused register.
bool reachesRefused(RegisterTable table, int from, int to, const RefusedRegisters& refused)
{
    const auto first = refused.lower_bound({table, from});
    return first != refused.end() && first->first == table && first->second < to;
}

// How good a plan is: fewest entries left unread, then least wire time, then fewest registers.
struct PlanCost {
    int unread = 0;
    double characters = 0;
    int registers = 0;

    bool noWorseThan(const PlanCost& other) const
    {
        if (unread != other.unread) return unread < other.unread;
        if (characters != other.characters) return characters < other.characters;
        return registers <= other.registers;
    }
};

// The cheapest plan of one table's entries, sorted by address, by dynamic programming from the
// last entry back: cheapest[i] is the cheapest plan of entries i and after, whose first request
// reads entries i up to next[i] (i itself: entry i is left unread). Each request ends where the
// limits stop it growing: 125 registers or 2000 bits, a gap wider than maxGap, a refused one.
void planTable(const std::vector<const RegisterEntry*>& entries, int maxGap,
               const RefusedRegisters& refused, const ReplyShapes& avoided, ReadPlan& plan)
{
    const std::size_t n = entries.size();
    if (n == 0) {
        return;
    }
    const RegisterTable table = entries.front()->table;
    std::vector<PlanCost> cheapest(n + 1);
    std::vector<std::size_t> next(n + 1, 0);
    for (std::size_t i = n; i-- > 0;) {
        PlanCost best = cheapest[i + 1];
        ++best.unread;
        std::size_t cut = i;
        const int first = entries[i]->address;
        int end = first + entries[i]->words();
        for (std::size_t j = i; j < n; ++j) {
            const RegisterEntry& entry = *entries[j];
            if (j > i) {
                if (entry.address - end > maxGap ||
                    reachesRefused(table, end, entry.address, refused)) {
                    break;
                }
                end = std::max(end, entry.address + entry.words());
            }
            const int count = end - first;
            if (count > maxPerRead(table)) {
                break;
            }
            if (avoided.count(replyShape(table, count)) != 0) {
                continue;
            }
            PlanCost cost = cheapest[j + 1];
            cost.characters += wireCost(table, count).characters();
            cost.registers += count;
            // Of equal plans, the one whose first request is longest.
            if (cost.noWorseThan(best)) {
                best = cost;
                cut = j + 1;
            }
        }
        cheapest[i] = best;
        next[i] = cut;
    }
    for (std::size_t i = 0; i < n;) {
        if (next[i] == i) {
            plan.unread.push_back(entries[i]);
            ++i;
            continue;
        }
        ReadRequest request{table, entries[i]->address, 0, {}};
        int end = request.address;
        const std::size_t stop = next[i];
        for (; i < stop; ++i) {
            end = std::max(end, entries[i]->address + entries[i]->words());
            request.entries.push_back(entries[i]);
        }
        request.count = end - request.address;
        plan.requests.push_back(std::move(request));
    }
}

}  // namespace

std::string ReadRequest::describe() const
{
    std::string text = std::string(tableName(table)) + " " + std::to_string(address);
    if (count > 1) {
        text += "-" + std::to_string(address + count - 1);
    }
    text += " (";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        text += (i ? ", " : "") + entries[i]->key;
    }
    return text + ")";
}

int replyDataBytes(RegisterTable table, int count)
{
    return isBitTable(table) ? (count + 7) / 8 : 2 * count;
}

ReplyShape replyShape(RegisterTable table, int count)
{
    static constexpr int kFunctions[] = {MODBUS_FC_READ_HOLDING_REGISTERS,
                                         MODBUS_FC_READ_INPUT_REGISTERS, MODBUS_FC_READ_COILS,
                                         MODBUS_FC_READ_DISCRETE_INPUTS};
    return ReplyShape{kFunctions[static_cast<int>(table)], replyDataBytes(table, count)};
}

WireCost wireCost(RegisterTable table, int count)
{
    WireCost cost;
    cost.replyBytes = 5 + replyDataBytes(table, count);
    return cost;
}

double wireTimeMs(const std::vector<ReadRequest>& requests, const SerialFormat& format)
{
    std::chrono::nanoseconds total{};
    for (const ReadRequest& request : requests) {
        const WireCost cost = wireCost(request);
        total += exchangeWireTime(static_cast<std::size_t>(cost.requestBytes),
                                  static_cast<std::size_t>(cost.replyBytes), format);
    }
    return std::chrono::duration<double, std::milli>(total).count();
}

std::vector<ReadRequest> planReads(const std::vector<RegisterEntry>& entries, int maxGap,
                                   const RefusedRegisters& refused)
{
    std::vector<const RegisterEntry*> pointers;
    pointers.reserve(entries.size());
    for (const auto& entry : entries) {
        pointers.push_back(&entry);
    }
    return planReads(std::move(pointers), maxGap, refused);
}

std::vector<ReadRequest> planReads(std::vector<const RegisterEntry*> entries, int maxGap,
                                   const RefusedRegisters& refused)
{
    return planReadsAvoiding(std::move(entries), maxGap, refused, {}).requests;
}

ReadPlan planReadsAvoiding(std::vector<const RegisterEntry*> entries, int maxGap,
                           const RefusedRegisters& refused, const ReplyShapes& avoided)
{
    std::stable_sort(
        entries.begin(), entries.end(), [](const RegisterEntry* a, const RegisterEntry* b) {
            return a->table != b->table ? a->table < b->table : a->address < b->address;
        });
    ReadPlan plan;
    auto tableStart = entries.begin();
    while (tableStart != entries.end()) {
        const RegisterTable table = (*tableStart)->table;
        const auto tableEnd = std::find_if(tableStart, entries.end(), [table](const auto* entry) {
            return entry->table != table;
        });
        planTable(std::vector<const RegisterEntry*>(tableStart, tableEnd), maxGap, refused, avoided,
                  plan);
        tableStart = tableEnd;
    }
    return plan;
}

namespace {

// The words of a float type, put in order, as the float they carry. libmodbus's float helpers
// know 32-bit floats only (and 3.1.6 swaps the bytes of modbus_set_float_abcd), so the bits are
// taken as they are: an IEEE 754 value has the byte order of an integer on the unit and here.
double decodeFloat(RegisterType type, std::uint64_t bits)
{
    if (type == RegisterType::F32) {
        const auto narrow = static_cast<std::uint32_t>(bits);
        float value = 0;
        std::memcpy(&value, &narrow, sizeof value);
        return value;
    }
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace

double decodeRaw(const RegisterEntry& entry, const std::uint16_t* own)
{
    if (isBitTable(entry.table)) {
        return own[0] != 0 ? 1 : 0;
    }
    if (entry.bit >= 0) {
        return (own[0] >> entry.bit) & 1;
    }
    // Only the entry's own words are read: a 16-bit entry may be the last of its request.
    const std::uint64_t bits = orderedValue(own, typeWords(entry.type), entry.byteOrder);
    switch (entry.type) {
        case RegisterType::U16:
        case RegisterType::U32:
        case RegisterType::U64:
            return static_cast<double>(bits);
        case RegisterType::S16:
            return static_cast<std::int16_t>(bits);
        case RegisterType::S32:
            return static_cast<std::int32_t>(bits);
        case RegisterType::S64:
            return static_cast<double>(static_cast<std::int64_t>(bits));
        case RegisterType::F32:
        case RegisterType::F64:
            break;
    }
    return decodeFloat(entry.type, bits);
}

double decodeReading(const RegisterEntry& entry, const ReadRequest& request,
                     const std::uint16_t* words)
{
    const double raw = decodeRaw(entry, words + (entry.address - request.address));
    return entry.isBit() ? raw : raw * entry.scale + entry.offset;
}

}  // namespace modbus
