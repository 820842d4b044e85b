#pragma once
// What RTU has instead of a transaction id: the reply of a read is told from another only by
// its slave, function and byte count. Two requests of one shape have replies of one shape.

#include <set>

namespace modbus {

struct ReplyShape {
    int function = 0;   // 3 (holding) or 4 (input)
    int byteCount = 0;  // two per register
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
