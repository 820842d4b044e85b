#!/usr/bin/python3
"""A Modbus TCP proxy that delays or damages replies, written apart from the line it tests.

Usage: delaying_proxy.py UPSTREAM_PORT PLAN
  UPSTREAM_PORT  the Modbus TCP server on the loopback address that requests are passed on to
  PLAN           JSON: {"first": K, "every": N, "delayMs": D, "maxDelayMs": M, "seed": S,
                 "damage": WHAT}. Replies are counted from 1 as the server sends them; reply K,
                 and every Nth after it (N 0 or left out: K alone), is chosen. A chosen reply
                 comes D ms late, or, with "damage", comes at once with its header changed and
                 every data word 0x1234: "transaction" (another transaction id), "protocol"
                 (protocol id 1), "unit" (another unit id), "length0", "length65535", "longer"
                 (the length one more, and a byte more after it) or "shorter" (one less). With
                 "maxDelayMs" every reply comes late by a delay drawn for it from D to M (seeded
                 by S), so replies may come in another order than their requests.

Each frame is read by the length its header gives, as Modbus TCP frames are. Prints "ready" once
it listens; "port" on standard input prints the port it listens on.
"""

import asyncio
import json
import random
import socket
import struct
import sys


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


async def read_frame(reader):
    header = await reader.readexactly(6)
    length = struct.unpack(">H", header[4:6])[0]
    return header + await reader.readexactly(length)


def damaged(frame, what):
    transaction, protocol, length = struct.unpack(">HHH", frame[:6])
    unit, function = frame[6], frame[7]
    body = bytearray(frame[7:])
    if function in (3, 4):
        for at in range(2, len(body), 2):
            body[at:at + 2] = b"\x12\x34"
    extra = b""
    if what == "transaction":
        transaction = (transaction + 1000) & 0xffff
    elif what == "protocol":
        protocol = 1
    elif what == "unit":
        unit = (unit % 247) + 1
    elif what == "length0":
        length = 0
    elif what == "length65535":
        length = 65535
    elif what == "longer":
        length += 1
        extra = b"\x00"
    elif what == "shorter":
        length -= 1
    return struct.pack(">HHHB", transaction, protocol, length, unit) + bytes(body) + extra


class Plan:
    def __init__(self, plan):
        self.first = plan.get("first", 0)
        self.every = plan.get("every", 0)
        self.delay = plan.get("delayMs", 0) / 1000
        self.most = plan.get("maxDelayMs")
        self.damage = plan.get("damage")
        self.random = random.Random(plan.get("seed", 1))
        self.replies = 0

    def chosen(self):
        after = self.replies - self.first
        return after == 0 or (self.every > 0 and after > 0 and after % self.every == 0)

    def handle(self, frame):
        """The frame to send and its delay in seconds."""
        self.replies += 1
        if self.most is not None:
            return frame, self.random.uniform(self.delay, self.most / 1000)
        if not self.chosen():
            return frame, 0
        if self.damage:
            return damaged(frame, self.damage), 0
        return frame, self.delay


async def serve(client_reader, client_writer, upstream_port, plan):
    upstream_reader, upstream_writer = await asyncio.open_connection("127.0.0.1", upstream_port)
    loop = asyncio.get_running_loop()

    async def requests():
        try:
            while True:
                upstream_writer.write(await read_frame(client_reader))
                await upstream_writer.drain()
        except (asyncio.IncompleteReadError, ConnectionError):
            upstream_writer.close()

    def send(frame):
        if not client_writer.is_closing():
            client_writer.write(frame)

    async def replies():
        try:
            while True:
                frame, delay = plan.handle(await read_frame(upstream_reader))
                loop.call_later(delay, send, frame)
        except (asyncio.IncompleteReadError, ConnectionError):
            client_writer.close()

    await asyncio.gather(requests(), replies())


async def main():
    upstream_port, plan = int(sys.argv[1]), Plan(json.loads(sys.argv[2]))
    port = free_port()
    server = await asyncio.start_server(
        lambda r, w: serve(r, w, upstream_port, plan), "127.0.0.1", port)
    print("ready", flush=True)
    loop = asyncio.get_running_loop()
    done = loop.create_future()

    def answer():
        line = sys.stdin.readline()
        if not line:
            if not done.done():
                done.set_result(None)
            return
        if line.split() == ["port"]:
            print(port, flush=True)

    loop.add_reader(sys.stdin.fileno(), answer)
    await done  # standard input closed: the test is over
    server.close()


asyncio.run(main())
