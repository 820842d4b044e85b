/*
 * Converts between register words and the value they carry, and between a byte order and its name.
 * Each order comes down to two independent choices, low word first and bytes swapped within a
 * word, so the names and both conversions share the same two tests and cannot disagree.
 */
#include "modbus/byte_order.h"

namespace modbus {

namespace {

bool lowWordFirst(ByteOrder order)
{
    return order == ByteOrder::CDAB || order == ByteOrder::DCBA;
}

bool bytesSwapped(ByteOrder order)
{
    return order == ByteOrder::BADC || order == ByteOrder::DCBA;
}

std::uint16_t swapped(std::uint16_t word)
{
    return static_cast<std::uint16_t>(word << 8 | word >> 8);
}

}  // namespace

std::string byteOrderName(ByteOrder order, int words)
{
    // The bytes of the value, most significant first, as the registers carry them.
    std::string name;
    for (int register_ = 0; register_ < words; ++register_) {
        // For CDAB over two registers, register 0 carries word 1, whose letters start at 'A' + 2,
        // giving "CD"; register 1 then gives "AB".
        const int word = lowWordFirst(order) ? words - 1 - register_ : register_;
        const char high = static_cast<char>('A' + 2 * word);
        const char low = static_cast<char>(high + 1);
        name += bytesSwapped(order) ? std::string{low, high} : std::string{high, low};
    }
    return name;
}

std::optional<ByteOrder> byteOrderNamed(const std::string& name, int words)
{
    for (const ByteOrder order : kByteOrders) {
        if (byteOrderName(order, words) == name) return order;
    }
    return std::nullopt;
}

std::string byteOrderNames(int words)
{
    std::string list;
    for (const ByteOrder order : kByteOrders) {
        list += std::string(list.empty()               ? ""
                            : order == ByteOrder::DCBA ? " or "
                                                       : ", ") +
                "\"" + byteOrderName(order, words) + "\"";
    }
    return list;
}

std::uint64_t orderedValue(const std::uint16_t* words, int count, ByteOrder order)
{
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i) {
        // Words are taken from the most significant down: CDAB registers 0x5678, 0x1234 are read
        // last first, giving 0x12345678.
        const std::uint16_t word = words[lowWordFirst(order) ? count - 1 - i : i];
        value = value << 16 | (bytesSwapped(order) ? swapped(word) : word);
    }
    return value;
}

void orderedWords(std::uint64_t value, int count, ByteOrder order, std::uint16_t* words)
{
    // Mirrors orderedValue: the value is peeled from its low word, so for CDAB the first word
    // peeled goes to index 0.
    for (int i = count - 1; i >= 0; --i) {
        const auto word = static_cast<std::uint16_t>(value & 0xffff);
        words[lowWordFirst(order) ? count - 1 - i : i] = bytesSwapped(order) ? swapped(word) : word;
        value >>= 16;
    }
}

}  // namespace modbus
