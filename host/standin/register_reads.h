#pragma once
// How a register map is read: neighbouring registers of one table in one request, and the
// words of a reply turned into readings.

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/standin/modbus_settings.h"

namespace standin {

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

// What one read request and its reply put on the line, in characters: the request (slave,
// function, address, count, CRC: 8 bytes), the reply (slave, function, byte count, two bytes
// per register, CRC) and the silence of 3.5 characters that ends each frame.
struct WireCost {
    int requestBytes = 8;
    int replyBytes = 0;
    double characters() const { return requestBytes + replyBytes + 2 * 3.5; }
};
WireCost wireCost(int registers);

// The requests that read every entry once: entries of one table whose registers touch or
// overlap share a request, as long as it stays within kMaxRegistersPerRead. Across a gap of up
// to maxGap unmapped registers they share one too when that costs less wire time than two
// requests, unless the gap holds a refused register. Ordered by table and address. The entries
// must outlive the requests.
std::vector<ReadRequest> planReads(const std::vector<RegisterEntry>& entries, int maxGap = 0,
                                   const RefusedRegisters& refused = {});
std::vector<ReadRequest> planReads(std::vector<const RegisterEntry*> entries, int maxGap,
                                   const RefusedRegisters& refused);

// The reading of one entry, from the words of the request that read it.
double decodeReading(const RegisterEntry& entry, const ReadRequest& request,
                     const std::uint16_t* words);

}  // namespace standin
