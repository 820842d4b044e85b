// A reading put into registers as a device holds it (modbus/register_encoding.h) and read back
// through the decoding the line uses: every type in every byte order, scaled and offset, bits of
// a register side by side, and the words of known values as the settings reference gives them.

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "modbus/byte_order.h"
#include "modbus/register_encoding.h"
#include "modbus/register_reads.h"
#include "tests/support/register_entry.h"
#include "tests/support/test_cases.h"

namespace {

using modbus::ByteOrder;
using modbus::RegisterEntry;
using modbus::RegisterTable;
using modbus::RegisterType;

struct RoundTripCase : testsupport::NamedCase {
    RegisterType type;
    double scale;
    double offset;
    std::vector<double> readings;  // each one the type holds after scale and offset
};

class EncodedReading : public ::testing::TestWithParam<RoundTripCase> {};

// The plug-in takes every reading as a float: what it is given back must be the same float.
TEST_P(EncodedReading, DecodesToTheSameReadingInEveryByteOrder)
{
    const RoundTripCase& c = GetParam();
    for (const ByteOrder order : modbus::kByteOrders) {
        RegisterEntry entry = testsupport::entry("k", RegisterTable::Holding, 0, c.type);
        entry.byteOrder = order;
        entry.scale = c.scale;
        entry.offset = c.offset;
        const modbus::ReadRequest request{RegisterTable::Holding, 0, entry.words(), {&entry}};
        for (const double reading : c.readings) {
            std::uint16_t words[4] = {0xdead, 0xdead, 0xdead, 0xdead};
            modbus::encodeReading(entry, reading, words);
            EXPECT_EQ(static_cast<float>(modbus::decodeReading(entry, request, words)),
                      static_cast<float>(reading))
                << modbus::byteOrderName(order, entry.words()) << " " << reading;
            for (int unused = entry.words(); unused < 4; ++unused) {
                EXPECT_EQ(words[unused], 0xdead) << "a word past the entry was written";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Types, EncodedReading,
    ::testing::Values(
        RoundTripCase{{"U16Tenths"}, RegisterType::U16, 0.1, 0, {0, 28.9, 44.6, 6553.5}},
        RoundTripCase{{"S16TenthsBelowZero"}, RegisterType::S16, 0.1, 0, {-3276.8, -4.6, 31.8}},
        RoundTripCase{{"U32Offset"}, RegisterType::U32, 1, -40, {-40, 70000, 4294967255.0}},
        RoundTripCase{{"S32Hundredths"}, RegisterType::S32, 0.01, 0, {-21474836.48, 230.25}},
        RoundTripCase{{"F32"}, RegisterType::F32, 1, 0, {229.5, -0.001f, 3.0e38f}},
        RoundTripCase{{"U64Total"}, RegisterType::U64, 1, 0, {0, 123456789012.0, 1.8e19}},
        RoundTripCase{{"S64"}, RegisterType::S64, 0.001, 0, {-9.2e15, 42.125}},
        RoundTripCase{{"F64ScaledAndOffset"}, RegisterType::F64, 2, 1, {-1.5e30, 28.9}}),
    testsupport::CaseName());

// The words of known values, as a device's documentation gives them and mbpoll reads them.
TEST(EncodedWords, AreThoseOfTheByteOrder)
{
    using ::testing::ElementsAre;
    RegisterEntry voltage = testsupport::entry("v", RegisterTable::Input, 0, RegisterType::F32);
    std::uint16_t words[4] = {};
    modbus::encodeReading(voltage, 229.5, words);
    EXPECT_THAT(std::vector<std::uint16_t>(words, words + 2), ElementsAre(0x4365, 0x8000));
    voltage.byteOrder = ByteOrder::CDAB;
    modbus::encodeReading(voltage, 229.5, words);
    EXPECT_THAT(std::vector<std::uint16_t>(words, words + 2), ElementsAre(0x8000, 0x4365));
    voltage.byteOrder = ByteOrder::BADC;
    modbus::encodeReading(voltage, 229.5, words);
    EXPECT_THAT(std::vector<std::uint16_t>(words, words + 2), ElementsAre(0x6543, 0x0080));
    RegisterEntry total = testsupport::entry("t", RegisterTable::Holding, 0, RegisterType::U64);
    total.byteOrder = ByteOrder::DCBA;
    // Below 2^53, where a double holds every whole number.
    modbus::encodeReading(total, 0x0001020304050607, words);
    EXPECT_THAT(std::vector<std::uint16_t>(words, words + 4),
                ElementsAre(0x0706, 0x0504, 0x0302, 0x0100));
}

// Beyond what the type holds: the nearest end, so that a pattern or a recording never wraps
// round to a reading of the other sign.
TEST(EncodedWords, ClampAtTheTypesRange)
{
    RegisterEntry entry = testsupport::entry("k", RegisterTable::Holding, 0, RegisterType::S16);
    std::uint16_t word = 0;
    modbus::encodeReading(entry, 40000, &word);
    EXPECT_EQ(word, 0x7fff);
    modbus::encodeReading(entry, -1e9, &word);
    EXPECT_EQ(word, 0x8000);
    modbus::encodeReading(entry, std::numeric_limits<double>::quiet_NaN(), &word);
    EXPECT_EQ(word, 0);
    entry.type = RegisterType::U16;
    modbus::encodeReading(entry, -3, &word);
    EXPECT_EQ(word, 0);
}

// Two bits of one status register and a coil: each changes only its own bit.
TEST(EncodedWords, BitsOfARegisterChangeOnlyTheirOwnBit)
{
    RegisterEntry alarm = testsupport::entry("alarm", RegisterTable::Holding, 4);
    alarm.bit = 0;
    RegisterEntry door = testsupport::entry("door", RegisterTable::Holding, 4);
    door.bit = 15;
    std::uint16_t status = 0x0ff0;
    modbus::encodeReading(alarm, 1, &status);
    modbus::encodeReading(door, 1, &status);
    EXPECT_EQ(status, 0x8ff1);
    modbus::encodeReading(alarm, 0, &status);
    EXPECT_EQ(status, 0x8ff0);
    const RegisterEntry fan = testsupport::entry("fan", RegisterTable::Coil, 0);
    std::uint16_t coil = 7;
    modbus::encodeReading(fan, 0, &coil);
    EXPECT_EQ(coil, 0);
    modbus::encodeReading(fan, 1, &coil);
    EXPECT_EQ(coil, 1);
}

}  // namespace
