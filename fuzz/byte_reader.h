#pragma once
// Reads a fuzz input front to back as small fields, so that seed inputs can be written by hand
// (see the targets' comments for their layouts). Past the end every field reads as zero.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace korvafuzz {

class ByteReader {
public:
    ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool empty() const { return at_ >= size_; }

    std::uint8_t byte() { return empty() ? 0 : data_[at_++]; }

    // Little-endian, as the seeds are written.
    std::uint16_t word()
    {
        const std::uint16_t low = byte();
        return static_cast<std::uint16_t>(low | (byte() << 8));
    }

    std::int32_t int32()
    {
        std::uint32_t value = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            value |= static_cast<std::uint32_t>(byte()) << shift;
        }
        std::int32_t signedValue;
        std::memcpy(&signedValue, &value, sizeof value);
        return signedValue;
    }

    // Up to `count` bytes, in a vector of exactly their number: a read past them is a heap
    // overflow that AddressSanitizer reports.
    std::vector<unsigned char> bytes(std::size_t count)
    {
        const std::size_t left = size_ - at_;
        const std::size_t taken = count < left ? count : left;
        std::vector<unsigned char> out(data_ + at_, data_ + at_ + taken);
        at_ += taken;
        return out;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

}  // namespace korvafuzz
