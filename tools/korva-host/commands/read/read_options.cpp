/*
 * Builds the command line of read and turns what was given into a register layout that one request
 * can fetch. Each option first fills a plain field, checked only against its own range. When all
 * are in, the closing check asks for exactly one line to read from, and takeLayout then combines
 * the fields into registers.layout, testing the scale, the size of the request and the end of the
 * address range in turn. A combination that breaks a rule is thrown as a UsageError, so polling
 * starts only with a layout that passed them all.
 */
#include "tools/korva-host/commands/read/read_options.h"

#include <cmath>
#include <optional>

#include "host/standin/host_call.h"
#include "modbus/entry_layout.h"
#include "modbus/register_span.h"
#include "tools/korva-host/cli/shared_options.h"

namespace korvahost {

namespace {

// Status 3 repeats kNothingRead of read_command.h as plain text, so the two have to change
// together.
constexpr CommandHelp kHelp{
    R"(usage: korva-host read (--serial DEVICE | --simulate) [--slave N] [options]
)",
    R"(It reads them poll after poll and prints each value with its address, its raw
words and the value they decode to: for checking a register map against the
device's documentation.
)",
    nullptr,
    R"(Exit status: 0 done, 1 a serial line that cannot be used, 2 a bad command
line, 3 no poll was answered.
)"};

// The rows for what is read, as against the line it is read from. Ranges here hold for one option
// alone: --count is let through up to the limit for bits, so 200 holding registers pass this row
// and are refused later by takeLayout, which knows the table and the type.
OptionRows registerRows(RegisterReadOptions& registers)
{
    using modbus::RegisterTable;
    using T = modbus::RegisterType;
    using modbus::WordOrder;
    return {
        choice("--table", registers.table,
               {{"holding", RegisterTable::Holding},
                {"input", RegisterTable::Input},
                {"coil", RegisterTable::Coil},
                {"discrete", RegisterTable::Discrete}},
               "the registers' table (default holding), or coils or\n"
               "discrete inputs, each read as true or false"),
        integer("--address", "N", registers.address, 0, 65535,
                "the first register's address (default 0)"),
        integer("--count", "N", registers.count, 1, modbus::kMaxBitsPerRead,
                "how many values, side by side (default 1; at most\n"
                "125 registers or 2000 bits)"),
        choice("--type", registers.type,
               {{"u16", T::U16},
                {"s16", T::S16},
                {"u32", T::U32},
                {"s32", T::S32},
                {"f32", T::F32},
                {"u64", T::U64},
                {"s64", T::S64},
                {"f64", T::F64}},
               "what each value is (default u16); u32, s32 and f32\n"
               "take two registers, u64, s64 and f64 four"),
        integer("--bit", "N", registers.bit, 0, 15,
                "only bit N (0 the lowest) of each 16-bit register,\n"
                "as true or false"),
        choice("--byte-order", registers.byteOrder,
               {{"ABCD", "ABCD"},
                {"CDAB", "CDAB"},
                {"BADC", "BADC"},
                {"DCBA", "DCBA"},
                {"ABCDEFGH", "ABCDEFGH"},
                {"GHEFCDAB", "GHEFCDAB"},
                {"BADCFEHG", "BADCFEHG"},
                {"HGFEDCBA", "HGFEDCBA"}},
               "the bytes of a 32-bit value (ABCD, CDAB, BADC, DCBA;\n"
               "A the most significant) or of a 64-bit one, from the\n"
               "lower address (default ABCD, ABCDEFGH)"),
        choice("--word-order", registers.wordOrder,
               {{"big", WordOrder::Big}, {"little", WordOrder::Little}},
               "big: the high word first (ABCD); little: the low\n"
               "(CDAB); in place of --byte-order"),
        number("--scale", "X", registers.scale, "each value is the raw value times X (default 1)"),
    };
}

// The plug-in takes each reading as a single-precision float: a scale past its range, or one
// that takes an integer type's raw values past it, would make values read show as infinite.
void checkScale(const RegisterReadOptions& registers)
{
    const double scale = registers.scale;
    // The narrowing itself is the test: 1e39 is finite as a double but becomes infinite as a
    // float, whose largest value is about 3.4e38.
    const auto beyondFloat = [](double value) { return !std::isfinite(static_cast<float>(value)); };
    // The scale is tested by itself too, because a single bit or a type without a raw range
    // returns before the test of the scaled ends below.
    if (beyondFloat(scale)) {
        throw UsageError("--scale " + standin::shortestDoubleText(scale) +
                         " is beyond a single-precision float, which the plug-in takes each "
                         "reading as: every value but 0 would be infinite");
    }
    const std::optional<modbus::RawRange> range = modbus::rawRange(registers.layout.type);
    // Without a raw range there are no ends to try, and a single bit is printed as true or false,
    // whatever the scale.
    if (!range || registers.layout.isBit()) return;
    // Trying the two ends is enough, since every raw value between them scales to something
    // between the results. With --scale 1e30 a u16 reaches about 6.6e34 and passes, while a u32
    // reaches about 4.3e39 and is refused, although the scale alone would fit.
    for (const double end : {range->lowest * scale, range->highest * scale}) {
        if (beyondFloat(end)) {
            throw UsageError("--scale " + standin::shortestDoubleText(scale) + " takes " +
                             modbus::aTypeName(registers.layout.type) + "'s raw values as far as " +
                             standin::shortestDoubleText(end) +
                             ", beyond a single-precision float, which the plug-in takes each "
                             "reading as: they would be infinite");
        }
    }
}

// The table, type, bit and orders given, by the rules of a register entry.
void takeLayout(RegisterReadOptions& registers)
{
    modbus::LayoutGiven given;
    given.table = registers.table;
    given.type = registers.type;
    given.bit = registers.bit;
    given.wordOrder = registers.wordOrder;
    given.byteOrder = registers.byteOrder;
    // A scale of exactly 1 counts as none, so --scale 1 is the same as leaving the option out.
    given.scaled = registers.scale != 1.0;
    // An empty refusal means the combination was accepted and registers.layout has been filled;
    // any other text goes to the user as it is. The option names are passed along because the
    // rules are shared with register entries, which are not written as command-line options.
    const std::string refusal = modbus::takeLayout(
        given, {"--type", "--bit", "--word-order", "--byte-order", "--scale"}, registers.layout);
    if (!refusal.empty()) throw UsageError(refusal);
    // Comes after the refusal test because checkScale reads the type and the bit from the layout,
    // which is settled only then. Printing multiplies by the layout's scale, not by the option's
    // own field.
    registers.layout.scale = registers.scale;
    checkScale(registers);
    // --count is in values but the limit is in registers, so the width of the type comes in: 31
    // values of f64 are 124 registers and fit within 125, while 32 are 128 and do not. With a
    // count of at most 2000 and four registers a value, the product stays far within an int.
    const int items = registers.count * registers.layout.words();
    const int most = modbus::maxPerRead(registers.table);
    if (items > most) {
        // The width serves the message only: for values of one register the count and the items
        // are the same number, so the sentence that converts one into the other is left out.
        const int words = registers.layout.words();
        const std::string count = std::to_string(registers.count);
        throw UsageError(
            "--count " + count + ": " +
            (words > 1 ? count + " values of " + std::to_string(words) + " registers are " : "") +
            std::to_string(items) + " registers; one request reads at most " +
            std::to_string(most));
    }
    // Takes the registers, not the values, as the length: a single u32 at address 65535 would need
    // 65536 as well and is refused, while a u16 there fits. An empty text means the span fits.
    if (const std::string past = modbus::spanPastTheLastAddress(registers.address, items);
        !past.empty()) {
        throw UsageError(past);
    }
}

}  // namespace

// The rows and the closing check refer to `options`, which has to outlive the returned syntax.
// Defaults for options left out are those already in it when the command line is read.
CommandSyntax readSyntax(ReadOptions& options, CommandCall& call)
{
    OptionRows rows = {
        serialOption(options.serialDevice),
        simulateOption(options.simulate),
        baudOption(options.baud,
                   "the line's rate (default 9600; a rate the line cannot\n"
                   "be set to is refused); so are --parity (default N),\n"
                   "--stop-bits (default 1) and --slave (default 1)"),
        parityOption(options.parity),
        stopBitsOption(options.stopBits),
        slaveOption(options.slave),
    };
    // The rows are moved out of a temporary list that lasts until the loop ends and is not used
    // again.
    for (OptionRow& row : registerRows(options.registers)) rows.push_back(std::move(row));
    rows.push_back(roundsOption(options.rounds));
    rows.push_back(intervalOption(options.intervalMs));
    rows.push_back(framesOption(options.frames));
    rows.push_back(call.clockOption());
    // The null in third place is where check passes its taker of a bare FILE; read takes its input
    // through options alone.
    return {kHelp, std::move(rows), nullptr, [&options] {
                // True when both were given (true == true) or neither (false == false), so one
                // test refuses both cases.
                if (options.simulate == !options.serialDevice.empty()) {
                    throw UsageError("read needs exactly one of --serial DEVICE and --simulate");
                }
                // Must run before the registers are used: read_command.cpp builds its entries and
                // its one request from the layout filled here, not from the fields for table, type
                // and bit.
                takeLayout(options.registers);
            }};
}

}  // namespace korvahost
