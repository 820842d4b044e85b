#!/usr/bin/python3
"""A Modbus RTU slave written by others: Debian's python3-pymodbus (3.0), for the tests.

Usage: pymodbus_slave.py DEVICE UNIT REGISTERS
  DEVICE     the serial device (a pseudo-terminal) to serve on, 9600 baud 8N1
  UNIT       its unit id
  REGISTERS  JSON {"holding": {"ADDRESS": WORD, ...}, "input": {...}}; an address not named is
             refused with exception 02, as a device with holes in its map does

Prints "ready" once it serves. Each line on standard input "holding ADDRESS COUNT" prints the
datastore's words there as a JSON list, so a test sees where its writes landed.
"""

import asyncio
import json
import sys

from pymodbus.datastore import ModbusServerContext, ModbusSlaveContext, ModbusSparseDataBlock
from pymodbus.server.async_io import ModbusSerialServer
from pymodbus.transaction import ModbusRtuFramer


def block(words):
    return ModbusSparseDataBlock({int(address): word for address, word in words.items()})


async def main():
    device, unit, registers = sys.argv[1], int(sys.argv[2]), json.loads(sys.argv[3])
    slave = ModbusSlaveContext(
        hr=block(registers.get("holding", {})),
        ir=block(registers.get("input", {})),
        zero_mode=True,  # register 0 is address 0 on the wire
    )
    context = ModbusServerContext(slaves={unit: slave}, single=False)
    server = ModbusSerialServer(
        context, framer=ModbusRtuFramer, port=device, baudrate=9600, bytesize=8,
        parity="N", stopbits=1,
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
        table, address, count = line.split()
        words = slave.store["h" if table == "holding" else "i"].getValues(int(address), int(count))
        print(json.dumps(list(words)), flush=True)

    loop.add_reader(sys.stdin.fileno(), answer)
    await done  # standard input closed: the test is over
    await server.shutdown()


asyncio.run(main())
