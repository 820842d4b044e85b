#!/usr/bin/python3
"""A Modbus slave written by others: Debian's python3-pymodbus (3.0), for the tests.

Usage: pymodbus_slave.py DEVICE UNITS REGISTERS
  DEVICE     the serial device (a pseudo-terminal) to serve on, 9600 baud 8N1; or tcp: to serve
             Modbus TCP on the loopback address, at a free port ("port" on standard input says
             which); tcp6: the same on IPv6's loopback address, ::1
  UNITS      its unit id, or several separated by commas, as several devices on one line; a
             request for another unit is not answered, as on an RS-485 line
  REGISTERS  JSON {"holding": {"ADDRESS": WORD, ...}, "input": {...}, "coil": {"ADDRESS": 0 or 1,
             ...}, "discrete": {...}}, which every unit holds, or {"units": {"UNIT": {"holding":
             ..., ...}, ...}}, each unit its own; an address not named is refused with exception
             02, as a device with holes in its map does; a list [WORD, ...] instead of a word
             gives its words one read after another

Prints "ready" once it serves. Each line on standard input "TABLE ADDRESS COUNT" (of the first
unit; TABLE holding, input, coil or discrete) or "TABLE ADDRESS COUNT UNIT" prints the datastore's
values there as a JSON list, so a test sees where its writes landed; "port" prints the TCP port.
"""

import asyncio
import json
import socket
import sys

from pymodbus.datastore import ModbusServerContext, ModbusSlaveContext, ModbusSparseDataBlock
from pymodbus.server.async_io import ModbusSerialServer, ModbusTcpServer
from pymodbus.transaction import ModbusRtuFramer, ModbusSocketFramer


class SequenceBlock(ModbusSparseDataBlock):
    """Registers whose value may be a list: each read of the register gives the next word of
    its list, round after round, as a changing reading; the last one stays."""

    def __init__(self, words):
        self.sequences = {int(a): list(w) for a, w in words.items() if isinstance(w, list)}
        super().__init__({int(a): (w[0] if isinstance(w, list) else w) for a, w in words.items()})

    def getValues(self, address, count=1):
        values = super().getValues(address, count)
        for offset in range(count):
            sequence = self.sequences.get(address + offset)
            if sequence:
                values[offset] = sequence.pop(0) if len(sequence) > 1 else sequence[0]
        return values


def block(words):
    return SequenceBlock(words)


def slave_context(registers):
    return ModbusSlaveContext(
        co=block(registers.get("coil", {})),
        di=block(registers.get("discrete", {})),
        hr=block(registers.get("holding", {})),
        ir=block(registers.get("input", {})),
        zero_mode=True,  # register 0 is address 0 on the wire
    )


# The datastore of each table, as pymodbus's slave context names it.
STORES = {"holding": "h", "input": "i", "coil": "c", "discrete": "d"}


def free_port(host):
    with socket.socket(socket.AF_INET6 if ":" in host else socket.AF_INET) as probe:
        probe.bind((host, 0))
        return probe.getsockname()[1]


async def main():
    device, registers = sys.argv[1], json.loads(sys.argv[3])
    units = [int(unit) for unit in sys.argv[2].split(",")]
    per_unit = registers.get("units")
    slaves = {unit: slave_context(per_unit[str(unit)] if per_unit else registers) for unit in units}
    context = ModbusServerContext(slaves=dict(slaves), single=False)
    port = 0
    if device in ("tcp:", "tcp6:"):
        host = "::1" if device == "tcp6:" else "127.0.0.1"
        port = free_port(host)
        server = ModbusTcpServer(context, framer=ModbusSocketFramer, address=(host, port),
                                 ignore_missing_slaves=True)
        serving = asyncio.get_running_loop().create_task(server.serve_forever())
        try:
            await asyncio.wait_for(asyncio.shield(server.serving), 10)
        except asyncio.TimeoutError:
            sys.exit(f"cannot serve Modbus TCP on port {port}")
        server_task = serving  # kept: the server runs until shutdown
    else:
        server = ModbusSerialServer(
            context, framer=ModbusRtuFramer, port=device, baudrate=9600, bytesize=8,
            parity="N", stopbits=1, ignore_missing_slaves=True,
        )
        await server.start()
        if server.transport is None:
            sys.exit(f"cannot serve on {device}")
    print("ready", flush=True)

    loop = asyncio.get_running_loop()
    done = loop.create_future()

    def answer():
        line = sys.stdin.readline()
        if not line:
            if not done.done():
                done.set_result(None)
            return
        words = line.split()
        if words == ["port"]:
            print(port, flush=True)
            return
        table, address, count = words[:3]
        unit = int(words[3]) if len(words) > 3 else units[0]
        store = slaves[unit].store[STORES[table]]
        print(json.dumps([int(value) for value in store.getValues(int(address), int(count))]),
              flush=True)

    loop.add_reader(sys.stdin.fileno(), answer)
    await done  # standard input closed: the test is over
    await server.shutdown()


asyncio.run(main())
