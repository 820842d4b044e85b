#!/usr/bin/python3
"""A pseudo-terminal pair from Debian's socat, as the integrator's guide sets one up for a peer on
a desk: `socat pty,raw,echo=0,link=A pty,raw,echo=0,link=B`, each end reached by its link.

Usage: socat_pair.py LINK_A LINK_B
Prints "ready" once both links stand; stops socat by its process id when standard input closes.
"""

import os
import subprocess
import sys
import time


def main():
    first, second = sys.argv[1], sys.argv[2]
    relay = subprocess.Popen(["socat", f"pty,raw,echo=0,link={first}",
                              f"pty,raw,echo=0,link={second}"])
    try:
        deadline = time.monotonic() + 10
        while not (os.path.exists(first) and os.path.exists(second)):
            if relay.poll() is not None or time.monotonic() > deadline:
                sys.exit("socat made no pair")
            time.sleep(0.01)
        print("ready", flush=True)
        sys.stdin.read()  # until the test closes it
    finally:
        relay.terminate()
        relay.wait(5)


main()
