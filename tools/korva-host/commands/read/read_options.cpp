#include "tools/korva-host/commands/read/read_options.h"

#include "tools/korva-host/cli/shared_options.h"

namespace korvahost {

namespace {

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

}  // namespace

CommandSyntax readSyntax(ReadOptions& options, CommandCall& call)
{
    using modbus::RegisterTable;
    using T = modbus::RegisterType;
    using modbus::WordOrder;
    RegisterReadOptions& registers = options.registers;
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
        choice("--table", registers.table,
               {{"holding", RegisterTable::Holding}, {"input", RegisterTable::Input}},
               "the registers' table (default holding)"),
        integer("--address", "N", registers.address, 0, 65535,
                "the first register's address (default 0)"),
        integer("--count", "N", registers.count, 1, 125,
                "how many values, side by side (default 1)"),
        choice(
            "--type", registers.type,
            {{"u16", T::U16}, {"s16", T::S16}, {"u32", T::U32}, {"s32", T::S32}, {"f32", T::F32}},
            "what each value is (default u16); u32, s32 and f32\n"
            "take two registers"),
        choice("--word-order", registers.wordOrder,
               {{"big", WordOrder::Big}, {"little", WordOrder::Little}},
               "big: the high word first (default); little: the low"),
        number("--scale", "X", registers.scale, "each value is the raw value times X (default 1)"),
        roundsOption(options.rounds),
        intervalOption(options.intervalMs),
        framesOption(options.frames),
        call.clockOption(),
    };
    return {kHelp, std::move(rows), nullptr, [&options] {
                if (options.simulate == !options.serialDevice.empty()) {
                    throw UsageError("read needs exactly one of --serial DEVICE and --simulate");
                }
            }};
}

}  // namespace korvahost
