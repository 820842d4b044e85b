#!/usr/bin/python3
"""A Modbus RTU slave paced as a line at BAUD with PARITY and STOPBITS would carry it, written
apart from korva-host's simulated device: each reply is complete when request, the silence that
ends a frame and reply would have been on the wire, so a round's time against it is its wire
time and nothing more. The silence is RTU's: 3.5 characters, and above 19200 baud a fixed
1.75 ms.

Usage: paced_slave.py BAUD PARITY [STOPBITS]
  STOPBITS is 1 (the default) or 2. Makes a pseudo-terminal pair and serves on its master side.
  Prints "ready" once it serves; a line "path" on standard input prints the path of the slave
  side, for the host to open; "stopbits" prints the stop bits the host had set its side to
  (CSTOPB, which a pseudo-terminal keeps) when the last request came: 1, 2, or "none" before
  the first.

Function 03 and 04 reads of any unit are answered; register N holds N. Other requests are not
answered.
"""

import os
import select
import struct
import sys
import time
import termios
import tty


def crc(data):
    value = 0xFFFF
    for byte in data:
        value ^= byte
        for _ in range(8):
            value = (value >> 1) ^ 0xA001 if value & 1 else value >> 1
    return struct.pack("<H", value)


def main():
    baud, parity = int(sys.argv[1]), sys.argv[2]
    stop_bits = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    # A start bit, 8 data bits, the parity bit if any, the stop bits.
    character = (1 + 8 + (0 if parity == "N" else 1) + stop_bits) / baud
    silence = 0.00175 if baud > 19200 else 3.5 * character
    master, slave = os.openpty()
    tty.setraw(master)
    tty.setraw(slave)
    path = os.ttyname(slave)
    print("ready", flush=True)
    pending = b""
    host_stop_bits = "none"
    while True:
        readable, _, _ = select.select([master, sys.stdin], [], [])
        if sys.stdin in readable:
            line = sys.stdin.readline()
            if not line:
                return
            if line.strip() == "path":
                print(path, flush=True)
            elif line.strip() == "stopbits":
                print(host_stop_bits, flush=True)
        if master not in readable:
            continue
        # The request has just come whole (a pseudo-terminal carries it at once): on the line
        # it would have ended 8 characters after its first byte.
        arrived = time.monotonic()
        pending += os.read(master, 256)
        host_stop_bits = "2" if termios.tcgetattr(slave)[2] & termios.CSTOPB else "1"
        while len(pending) >= 8:
            request, pending = pending[:8], pending[8:]
            if crc(request[:6]) != request[6:] or request[1] not in (3, 4):
                pending = b""
                break
            address = request[2] << 8 | request[3]
            count = request[4] << 8 | request[5]
            body = bytes([request[0], request[1], 2 * count]) + b"".join(
                struct.pack(">H", (address + i) & 0xFFFF) for i in range(count))
            reply = body + crc(body)
            due = arrived + (len(request) + len(reply)) * character + silence
            # A sleep would wake late by a scheduler tick; the last stretch is waited out.
            if due - time.monotonic() > 0.002:
                time.sleep(due - time.monotonic() - 0.002)
            while time.monotonic() < due:
                pass
            os.write(master, reply)
            arrived = time.monotonic()


if __name__ == "__main__":
    main()
