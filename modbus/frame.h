#pragma once
// One frame as the link read it from the line.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace modbus {

enum class FrameKind {
    Complete,  // a whole frame, its CRC checked (RTU) or its header read (TCP)
    Damaged,   // noise, a bad CRC, a frame cut short
    Gone,      // the serial device itself went away
};

struct Frame {
    FrameKind kind = FrameKind::Damaged;
    int error = 0;  // errno of a damaged frame or a gone device
    // A complete frame in the shape of an RTU frame: slave, function, data and two bytes where
    // the CRC stands (a TCP back end puts two bytes there; nothing reads them).
    std::vector<std::uint8_t> bytes;
    std::chrono::steady_clock::time_point end;  // when its last byte was read
    // Modbus TCP only: the transaction id of its header, and, when its header is not one a
    // reply of ours can have (protocol id, length), why: such a frame is discarded.
    std::optional<std::uint16_t> transaction;
    std::string headerFault;
};

}  // namespace modbus
