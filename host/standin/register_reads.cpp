/*
 * Turns a list of register entries into read requests and turns the words of each reply back into
 * numbers. planReads sorts the entries and grows the newest request for as long as joins allows,
 * weighing a gap by wireCost. The caller sends the requests itself and passes each one with its
 * reply words to decodeReading, which finds an entry by its distance from the request's start
 * address.
 */
#include "host/standin/register_reads.h"

#include <algorithm>

#include <modbus.h>

namespace standin {

namespace {

// Whether the entry may join the request it follows: the same table, within one request's
// limit, and either touching it or across a gap that is allowed, cheaper and not refused.
bool joins(const ReadRequest& last, const RegisterEntry& entry, int maxGap,
           const RefusedRegisters& refused)
{
    const int lastEnd = last.address + last.count;
    const int end = entry.address + entry.words();
    // The larger end counts, because an overlapping entry may end before the request does.
    if (last.table != entry.table || std::max(lastEnd, end) - last.address > kMaxRegistersPerRead) {
        return false;
    }
    const int gap = entry.address - lastEnd;
    // Zero means touching and negative means overlapping; neither reads an unmapped register, so
    // maxGap and refusals do not matter.
    if (gap <= 0) {
        return true;
    }
    if (gap > maxGap) {
        return false;
    }
    // A request for n registers costs 20 + 2n characters, so joining saves 20 and adds 2 per gap
    // register. A gap of 9 is read across, while 10 only breaks even and stays split, however
    // large maxGap is.
    const double together = wireCost(end - last.address).characters();
    const double apart = wireCost(last.count).characters() + wireCost(entry.words()).characters();
    if (together >= apart) {
        return false;
    }
    for (int address = lastEnd; address < entry.address; ++address) {
        if (refused.count({entry.table, address}) != 0) {
            return false;
        }
    }
    return true;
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

WireCost wireCost(int registers)
{
    WireCost cost;
    cost.replyBytes = 5 + 2 * registers;
    return cost;
}

std::vector<ReadRequest> planReads(const std::vector<RegisterEntry>& entries, int maxGap,
                                   const RefusedRegisters& refused)
{
    // The pointers refer to the caller's own elements, and the returned requests keep them.
    std::vector<const RegisterEntry*> pointers;
    for (const auto& entry : entries) {
        pointers.push_back(&entry);
    }
    return planReads(std::move(pointers), maxGap, refused);
}

std::vector<ReadRequest> planReads(std::vector<const RegisterEntry*> entries, int maxGap,
                                   const RefusedRegisters& refused)
{
    // Comparing with the newest request alone is enough only in this order; it also keeps an entry
    // from starting before its request.
    std::stable_sort(
        entries.begin(), entries.end(), [](const RegisterEntry* a, const RegisterEntry* b) {
            return a->table != b->table ? a->table < b->table : a->address < b->address;
        });
    std::vector<ReadRequest> requests;
    for (const RegisterEntry* entry : entries) {
        if (!requests.empty() && joins(requests.back(), *entry, maxGap, refused)) {
            ReadRequest& last = requests.back();
            // A request for 10-13 followed by a one-word entry at 11 keeps its count of 4.
            last.count =
                std::max(last.address + last.count, entry->address + entry->words()) - last.address;
            last.entries.push_back(entry);
            continue;
        }
        requests.push_back(ReadRequest{entry->table, entry->address, entry->words(), {entry}});
    }
    return requests;
}

double decodeReading(const RegisterEntry& entry, const ReadRequest& request,
                     const std::uint16_t* words)
{
    const std::uint16_t* at = words + (entry.address - request.address);
    const bool big = entry.wordOrder == WordOrder::Big;
    // Only the 32-bit types have a second word: a 16-bit entry may be the last of its request.
    const auto twoWords = [at, big] {
        // Words 1, 2 give 65538 with the high word first, and 131073 otherwise.
        const std::uint32_t high = big ? at[0] : at[1];
        const std::uint32_t low = big ? at[1] : at[0];
        return (high << 16) | low;
    };
    double raw = 0.0;
    switch (entry.type) {
        case RegisterType::U16:
            raw = at[0];
            break;
        case RegisterType::S16:
            // The cast restores the sign: 0xFFFF becomes -1.
            raw = static_cast<std::int16_t>(at[0]);
            break;
        case RegisterType::U32:
            raw = twoWords();
            break;
        case RegisterType::S32:
            raw = static_cast<std::int32_t>(twoWords());
            break;
        case RegisterType::F32:
            raw = big ? modbus_get_float_abcd(at) : modbus_get_float_cdab(at);
            break;
    }
    // A NaN or infinite float passes through here, so the caller has to check the result.
    return raw * entry.scale + entry.offset;
}

}  // namespace standin
