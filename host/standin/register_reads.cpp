#include "host/standin/register_reads.h"

#include <algorithm>

#include <modbus.h>

namespace standin {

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

std::vector<ReadRequest> planReads(const std::vector<RegisterEntry>& entries)
{
    std::vector<const RegisterEntry*> sorted;
    for (const auto& entry : entries) {
        sorted.push_back(&entry);
    }
    std::stable_sort(
        sorted.begin(), sorted.end(), [](const RegisterEntry* a, const RegisterEntry* b) {
            return a->table != b->table ? a->table < b->table : a->address < b->address;
        });
    std::vector<ReadRequest> requests;
    for (const RegisterEntry* entry : sorted) {
        const int end = entry->address + entry->words();
        if (!requests.empty()) {
            ReadRequest& last = requests.back();
            const int lastEnd = last.address + last.count;
            const bool joins = last.table == entry->table && entry->address <= lastEnd &&
                               std::max(lastEnd, end) - last.address <= kMaxRegistersPerRead;
            if (joins) {
                last.count = std::max(lastEnd, end) - last.address;
                last.entries.push_back(entry);
                continue;
            }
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
    return raw * entry.scale + entry.offset;
}

}  // namespace standin
