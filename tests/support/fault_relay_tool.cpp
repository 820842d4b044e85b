// The fault-injecting relay (fault_relay.h) as a program of its own, for tests written in Python
// (the report in a browser) that want a line whose replies a peer program gives and the relay
// damages.
//
// Usage: korva-fault-relay FAULT [REPLY [EVERY]]
//   FAULT  none, bad-crc, truncated, wrong-slave, dropped or garbage: what is done to reply REPLY
//          (counting from 1; default 1) and every EVERY replies after it (default: none after)
// Prints "peer PATH", the pseudo-terminal the peer program (pymodbus_slave.py) serves on, then
// "host PATH", the serial device the host opens, then "ready"; relays until its standard input
// ends, then prints how many replies the device sent.

#include <cstdlib>
#include <iostream>
#include <map>
#include <string>

#include "tests/support/fault_relay.h"

int main(int argc, char** argv)
{
    using testsupport::LineFault;
    const std::map<std::string, LineFault> faults = {{"none", LineFault::None},
                                                     {"bad-crc", LineFault::BadCrc},
                                                     {"truncated", LineFault::TruncatedReply},
                                                     {"wrong-slave", LineFault::WrongSlave},
                                                     {"dropped", LineFault::DroppedReply},
                                                     {"garbage", LineFault::GarbageBefore}};
    const auto fault = argc >= 2 ? faults.find(argv[1]) : faults.end();
    if (fault == faults.end() || argc > 4) {
        std::cerr << "usage: korva-fault-relay none|bad-crc|truncated|wrong-slave|dropped|garbage "
                     "[REPLY [EVERY]]\n";
        return 2;
    }
    testsupport::LineFaultPlan plan;
    plan.fault = fault->second;
    plan.reply = argc >= 3 ? std::atoi(argv[2]) : 1;
    plan.every = argc >= 4 ? std::atoi(argv[3]) : 0;
    testsupport::PeerTerminal peer;
    testsupport::FaultRelay relay(peer.takeMaster(), plan);
    std::cout << "peer " << peer.peerPath() << "\nhost " << relay.hostPath() << "\nready"
              << std::endl;
    std::string ignored;
    while (std::getline(std::cin, ignored)) {
    }
    std::cout << "replies " << relay.replies() << std::endl;
    return 0;
}
