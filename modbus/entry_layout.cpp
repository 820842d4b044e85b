/*
 * Decides whether the layout settings given for an entry go together, and writes the accepted ones
 * into the entry. takeLayout resets the layout fields, then hands over to one of three checks, for
 * a bit table, one bit of a register or a whole value. Each check returns the text of its refusal,
 * where an empty text means accepted. The rest describes an entry's layout and gives the raw range
 * of its type.
 */
#include "modbus/entry_layout.h"

namespace modbus {

namespace {

const char* itemName(RegisterTable table)
{
    return table == RegisterTable::Coil ? "coil" : "discrete input";
}

// A coil or a discrete input: nothing but the table and the address.
std::string bitTableRefusal(const LayoutGiven& given, const LayoutNames& names)
{
    // Only the first setting that does not belong is named, in this order; a null pointer means
    // none was given.
    const std::string* named = given.type        ? &names.type
                               : given.bit       ? &names.bit
                               : given.wordOrder ? &names.wordOrder
                               : given.byteOrder ? &names.byteOrder
                               : given.scaled    ? &names.scale
                                                 : nullptr;
    if (named == nullptr) return "";
    return *named + " does not apply to a " + itemName(given.table) +
           ": it is one bit, read as true or false";
}

// One bit of a 16-bit register.
std::string registerBitRefusal(const LayoutGiven& given, const LayoutNames& names)
{
    // An omitted type passes, since takeLayout has already made it u16, which is one word.
    if (given.type && typeWords(*given.type) != 1) {
        return names.bit + " takes one bit of a 16-bit register, not of " + aTypeName(*given.type) +
               " (leave " + names.type + " out)";
    }
    const std::string* named = given.wordOrder   ? &names.wordOrder
                               : given.byteOrder ? &names.byteOrder
                               : given.scaled    ? &names.scale
                                                 : nullptr;
    if (named == nullptr) return "";
    return *named + " does not apply to a bit of a register: it is read as true or false";
}

std::string orderRefusal(const LayoutGiven& given, const LayoutNames& names, RegisterEntry& entry)
{
    const int words = typeWords(entry.type);
    if (given.wordOrder && given.byteOrder) {
        return names.wordOrder + " and " + names.byteOrder + " are both given: give one (" +
               names.byteOrder + " says the order of the words too)";
    }
    // No check of the type's size is needed here: on a 16-bit value, ABCD and CDAB read the same,
    // as there is one word to place and neither swaps its bytes.
    if (given.wordOrder) {
        entry.byteOrder = *given.wordOrder == WordOrder::Big ? ByteOrder::ABCD : ByteOrder::CDAB;
        return "";
    }
    if (!given.byteOrder) return "";
    if (words == 1) {
        return names.byteOrder + " applies to 32- and 64-bit types, not to " +
               aTypeName(entry.type);
    }
    // The name must fit the width: "CDAB" is found for a 32-bit type but refused for a 64-bit one,
    // which needs "GHEFCDAB".
    const std::optional<ByteOrder> order = byteOrderNamed(*given.byteOrder, words);
    if (!order) {
        return names.byteOrder + " of " + aTypeName(entry.type) + " must be " +
               byteOrderNames(words);
    }
    entry.byteOrder = *order;
    return "";
}

}  // namespace

std::string takeLayout(const LayoutGiven& given, const LayoutNames& names, RegisterEntry& entry)
{
    // Every layout field is set before the checks, so nothing remains from an earlier use of the
    // entry. A refusal therefore leaves the entry already changed, and a caller should not use it
    // then.
    entry.table = given.table;
    entry.type = given.type.value_or(RegisterType::U16);
    entry.bit = -1;
    entry.byteOrder = ByteOrder::ABCD;
    if (isBitTable(given.table)) {
        return bitTableRefusal(given, names);
    }
    if (given.bit) {
        entry.bit = *given.bit;
        return registerBitRefusal(given, names);
    }
    return orderRefusal(given, names, entry);
}

std::string layoutText(const RegisterEntry& entry)
{
    // The table is tested first because an entry of a bit table still holds type u16 and bit -1,
    // and would otherwise read as "u16".
    if (isBitTable(entry.table)) return tableName(entry.table);
    if (entry.bit >= 0) return "bit " + std::to_string(entry.bit);
    const int words = typeWords(entry.type);
    return std::string(typeName(entry.type)) +
           (words == 1 ? "" : " " + byteOrderName(entry.byteOrder, words));
}

std::optional<RawRange> rawRange(RegisterType type)
{
    switch (type) {
        case RegisterType::U16:
            return RawRange{0, 65535};
        case RegisterType::S16:
            return RawRange{-32768, 32767};
        case RegisterType::U32:
            return RawRange{0, 4294967295.0};
        case RegisterType::S32:
            return RawRange{-2147483648.0, 2147483647.0};
        case RegisterType::U64:
            return RawRange{0, 18446744073709551615.0};
        case RegisterType::S64:
            // A double cannot hold 2^63 - 1, so this upper end rounds to 2^63, as the u64 one
            // above rounds to 2^64; both lie one past the largest integer.
            return RawRange{-9223372036854775808.0, 9223372036854775807.0};
        case RegisterType::F32:
        case RegisterType::F64:
            break;
    }
    return std::nullopt;
}

}  // namespace modbus
