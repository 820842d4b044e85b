#pragma once
// How the bytes of a 32- or 64-bit value lie in its registers. An order is named by the value's
// bytes, A the most significant, in the order the registers carry them from the lower address:
// "CDAB" is a 32-bit value whose low word comes first. A 64-bit value has the corresponding
// orders of eight bytes. What differs is only whether the words come low word first and whether
// the two bytes of each word are swapped; mbpoll's -B and wordOrder "big" are ABCD, mbpoll's
// default and wordOrder "little" CDAB.

#include <cstdint>
#include <optional>
#include <string>

namespace modbus {

enum class ByteOrder {
    ABCD,  // high word first, high byte first (ABCDEFGH)
    CDAB,  // low word first (GHEFCDAB)
    BADC,  // each word's bytes swapped (BADCFEHG)
    DCBA,  // both: the value's bytes from the lowest (HGFEDCBA)
};
constexpr ByteOrder kByteOrders[] = {ByteOrder::ABCD, ByteOrder::CDAB, ByteOrder::BADC,
                                     ByteOrder::DCBA};

// The order's name for a value of `words` registers: "CDAB" for 2, "GHEFCDAB" for 4.
std::string byteOrderName(ByteOrder order, int words);
// The order of that name for a value of `words` registers; nothing for another name.
std::optional<ByteOrder> byteOrderNamed(const std::string& name, int words);
// "\"ABCD\", \"CDAB\", \"BADC\" or \"DCBA\"", for messages.
std::string byteOrderNames(int words);

// The value of `count` registers (1, 2 or 4) as they came from the lower address, put in
// order: its most significant byte highest.
std::uint64_t orderedValue(const std::uint16_t* words, int count, ByteOrder order);
// The other way: the registers (1, 2 or 4, from the lower address) that carry `value` in this
// order, as a device holding it would give them.
void orderedWords(std::uint64_t value, int count, ByteOrder order, std::uint16_t* words);

}  // namespace modbus
