#pragma once
// How a register map is read: neighbouring registers of one table in one request, and the
// words of a reply turned into readings.

#include <cstdint>
#include <string>
#include <vector>

#include "host/standin/modbus_settings.h"

namespace standin {

// Modbus allows at most 125 registers in one read request.
constexpr int kMaxRegistersPerRead = 125;

struct ReadRequest {
    RegisterTable table = RegisterTable::Holding;
    int address = 0;
    int count = 0;
    std::vector<const RegisterEntry*> entries;  // the entries this request serves

    // "holding 0-3 (temp1, hum1)", for messages.
    std::string describe() const;
};

// The requests that read every entry once: entries of one table whose registers touch or
// overlap share a request, as long as it stays within kMaxRegistersPerRead. Ordered by table
// and address. The entries must outlive the requests.
std::vector<ReadRequest> planReads(const std::vector<RegisterEntry>& entries);

// The reading of one entry, from the words of the request that read it.
double decodeReading(const RegisterEntry& entry, const ReadRequest& request,
                     const std::uint16_t* words);

}  // namespace standin
