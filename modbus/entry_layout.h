#pragma once
// How a register entry's value lies in its table, and what goes with what: one rule for the
// settings file's register entries and for read's command line, each naming what is given in
// its own words ("bit" there, --bit here).
//
// - A coil or a discrete input is one bit, read as true or false: it takes no type, bit, order,
//   scale or offset.
// - A "bit" (0 to 15) takes that bit of a 16-bit holding or input register, true or false; it
//   takes no order, scale or offset, and a type only if it is u16 or s16.
// - A "byteOrder" is for a 32-bit type (ABCD, CDAB, BADC, DCBA) or a 64-bit one (ABCDEFGH,
//   GHEFCDAB, BADCFEHG, HGFEDCBA); a "wordOrder" says the word order only, "big" being ABCD and
//   "little" CDAB (their 64-bit orders likewise). An entry gives one of the two, not both: either
//   alone says the order of its words.

#include <optional>
#include <string>

#include "modbus/modbus_settings.h"

namespace modbus {

// What an entry gives of its value's layout; nothing for what it leaves out.
struct LayoutGiven {
    RegisterTable table = RegisterTable::Holding;
    std::optional<RegisterType> type;
    std::optional<int> bit;
    std::optional<WordOrder> wordOrder;
    std::optional<std::string> byteOrder;
    bool scaled = false;  // a scale or an offset other than none
};

// How the reader names each of them: "\"bit\"" in a settings file, "--bit" on a command line.
struct LayoutNames {
    std::string type;
    std::string bit;
    std::string wordOrder;
    std::string byteOrder;
    std::string scale;  // the scale or offset given
};

// Sets the entry's table, type, bit and byte order from what is given. Returns why they do not
// go together, naming what is given, or an empty text.
std::string takeLayout(const LayoutGiven& given, const LayoutNames& names, RegisterEntry& entry);

// The layout as a person reads it: "u16", "f32 CDAB", "bit 3", "coil".
std::string layoutText(const RegisterEntry& entry);

// The raw values an integer type holds, as doubles; nothing for a float type, whose raw value
// spans the float range itself. A scale and offset take them to the ends of its readings.
struct RawRange {
    double lowest;
    double highest;
};
std::optional<RawRange> rawRange(RegisterType type);

}  // namespace modbus
