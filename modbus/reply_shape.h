#pragma once
// What RTU has instead of a transaction id: the reply of a read is told from another only by
// its slave, function and byte count. Two requests of one shape have replies of one shape; a
// read of coils or discrete inputs packs eight bits into a byte, so reads of 9 to 16 bits, say,
// all have replies of one shape.

#include <set>

namespace modbus {

struct ReplyShape {
    int function = 0;   // 3 (holding), 4 (input), 1 (coils) or 2 (discrete inputs)
    int byteCount = 0;  // two per register, or one per eight bits or fewer
    bool operator<(const ReplyShape& other) const
    {
        return function != other.function ? function < other.function : byteCount < other.byteCount;
    }
    bool operator==(const ReplyShape& other) const
    {
        return function == other.function && byteCount == other.byteCount;
    }
};
using ReplyShapes = std::set<ReplyShape>;

}  // namespace modbus
