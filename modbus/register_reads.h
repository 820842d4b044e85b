#pragma once
// How a register map is read: the requests of least wire time, and the words of a reply turned
// into readings.

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "modbus/frame_timing.h"
#include "modbus/modbus_settings.h"
#include "modbus/reply_shape.h"

namespace modbus {

struct ReadRequest {
    RegisterTable table = RegisterTable::Holding;
    int address = 0;
    int count = 0;
    std::vector<const RegisterEntry*> entries;  // the entries this request serves

    // "holding 0-3 (temp1, hum1)", for messages.
    std::string describe() const;
};

// Registers (table, address) a read must not reach into: the device refuses them.
using RefusedRegisters = std::set<std::pair<RegisterTable, int>>;

// The bytes of data in the reply to a read of `count` items of a table: two per register, or
// the bits packed eight to a byte, the first in the lowest bit.
int replyDataBytes(RegisterTable table, int count);

// What one read request and its reply put on the line, in bytes: the request (slave, function,
// address, count, CRC: 8 bytes) and the reply (slave, function, byte count, the data, CRC). The
// planner weighs plans by characters(), which counts the silence after each frame as 3.5
// characters, as it is up to 19200 baud.
struct WireCost {
    int requestBytes = 8;
    int replyBytes = 0;
    double characters() const { return requestBytes + replyBytes + 2 * 3.5; }
};
WireCost wireCost(RegisterTable table, int count);
inline WireCost wireCost(const ReadRequest& request)
{
    return wireCost(request.table, request.count);
}
// The wire time of these requests and their replies in milliseconds, each frame with the
// silence that ends it (frame_timing.h), on a line of this format.
double wireTimeMs(const std::vector<ReadRequest>& requests, const SerialFormat& format);

// The shape of the reply to a read of `count` items of a table (reply_shape.h): its function
// (03, 04, 01 or 02) and byte count. Bit reads of 9 to 16 items all have replies of 2 bytes: of
// one shape.
ReplyShape replyShape(RegisterTable table, int count);
inline ReplyShape replyShape(const ReadRequest& request)
{
    return replyShape(request.table, request.count);
}

// The requests of least wire time that read every entry once, ordered by table and address.
// A request reads one table's registers (or bits) from its first entry to the end of its last,
// at most maxPerRead of them (125 registers, 2000 bits); an entry is never split between requests;
// between two entries it may read across up to maxGap unmapped registers, never across a refused
// one. Among plans of equal wire time the one reading fewer registers is taken, then the one whose
// first requests are longest. The entries must outlive the requests.
std::vector<ReadRequest> planReads(const std::vector<RegisterEntry>& entries, int maxGap = 0,
                                   const RefusedRegisters& refused = {});
std::vector<ReadRequest> planReads(std::vector<const RegisterEntry*> entries, int maxGap,
                                   const RefusedRegisters& refused);

// The same, where no request may have a reply of an avoided shape: a reply of that shape may
// still come for an earlier request. Entries that no such request can read are left out
// (`unread`), as few as can be.
struct ReadPlan {
    std::vector<ReadRequest> requests;
    std::vector<const RegisterEntry*> unread;
};
ReadPlan planReadsAvoiding(std::vector<const RegisterEntry*> entries, int maxGap,
                           const RefusedRegisters& refused, const ReplyShapes& avoided);

// The raw value of an entry (0 or 1 for a bit), from its own words (a coil or discrete input:
// its bit as 0 or 1): its type in its byte order, before scale and offset.
double decodeRaw(const RegisterEntry& entry, const std::uint16_t* own);
// The reading of one entry, from the words of the request that read it: raw × scale + offset,
// or the bit as 1 or 0.
double decodeReading(const RegisterEntry& entry, const ReadRequest& request,
                     const std::uint16_t* words);

}  // namespace modbus
