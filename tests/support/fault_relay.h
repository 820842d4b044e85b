#pragma once
// A fault-injecting relay between two pseudo-terminal pairs: the host opens hostPath() as its
// serial device; the relay passes each request on to the device unchanged and each of the
// device's replies back, but does to chosen replies what a bad line does: late, twice, after
// garbage, with a broken CRC, cut short. It also records every request with the reply the
// device gave it, so a test can say what the device held for each request.
//
// hostPath() is a symbolic link, as /dev/serial/by-id/ names are, so that unplug() and
// replug() can take the device away and bring it back under the same name.
//
// Frames are told apart by the silence after them, as on an RTU line; on pseudo-terminals a
// frame written at once arrives at once.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

enum class LineFault {
    None,
    LateReply,      // the chosen reply comes delayMs late
    ReplyTwice,     // the chosen reply comes twice, back to back
    GarbageBefore,  // three stray bytes come right before the chosen reply
    // ff 00 55 comes right before the chosen reply: read as a frame, 0x55 is a byte count the
    // reply's bytes never fill.
    ByteCountBefore,
    BadCrc,          // the chosen reply's last CRC byte is wrong
    TruncatedReply,  // only the first half of the chosen reply comes
    EveryReplyLate,  // every reply comes delayMs late
    DroppedReply,    // the chosen reply never comes (the request reached the device)
    WrongSlave,      // the chosen reply comes from another slave id
    // The chosen reply is held back delayMs, then comes right after the next request reaches the
    // device, before that request's own reply, which comes nextLateMs late; every other reply
    // comes 10 ms late, as from a device slower to answer than 3.5 characters.
    LateIntoRequest,
    // Every reply comes late by a delay drawn anew for each, from delayMs to maxDelayMs (seeded:
    // the same delays every run); replies may come in another order than their requests.
    RandomlyLate,
    // From the chosen reply on, the device's end sends 0x66 without end instead of replies.
    Babble,
};

struct LineFaultPlan {
    LineFault fault = LineFault::None;
    int reply = 0;  // which reply, counting from 1
    int delayMs = 0;
    // Every how many replies after the chosen one the fault comes again (0: never), so that a
    // timing test can measure what it costs several times over.
    int every = 0;
    int maxDelayMs = 0;  // RandomlyLate
    unsigned seed = 1;   // RandomlyLate
    int nextLateMs = 0;  // LateIntoRequest
};

// A request as the device got it, and the reply it sent (before any fault).
struct RelayedExchange {
    std::vector<std::uint8_t> request;
    std::vector<std::uint8_t> reply;
};

class FaultRelay {
public:
    // deviceFd: the device's end, which the relay owns from now on: the simulator's terminal
    // opened by its path, or the master side of a pair whose other side a peer program opened.
    FaultRelay(int deviceFd, LineFaultPlan plan);
    ~FaultRelay();
    FaultRelay(const FaultRelay&) = delete;
    FaultRelay& operator=(const FaultRelay&) = delete;

    const std::string& hostPath() const { return hostPath_; }

    std::vector<RelayedExchange> exchanges() const;
    // How many replies the device has sent.
    int replies() const;

    // The host's terminal goes away (reads and writes on it fail) and its name with it; replug
    // makes a new one under the same name.
    void unplug();
    void replug();

private:
    using Clock = std::chrono::steady_clock;
    struct Scheduled {
        Clock::time_point due;
        std::vector<std::uint8_t> bytes;
    };

    void wake();
    void openHostSide();
    void closeHostSide();
    void run();
    void replyComplete(std::vector<std::uint8_t> reply);
    void sendDue();

    LineFaultPlan plan_;
    int deviceFd_ = -1;
    int hostMaster_ = -1;
    int hostSlave_ = -1;
    int wakePipe_[2] = {-1, -1};
    bool stop_ = false;
    std::filesystem::path folder_;
    std::string hostPath_;
    mutable std::mutex mutex_;
    std::vector<std::uint8_t> request_;
    std::vector<std::uint8_t> reply_;
    Clock::time_point lastRequestByte_;
    Clock::time_point lastReplyByte_;
    std::deque<std::vector<std::uint8_t>> unanswered_;
    std::vector<RelayedExchange> exchanges_;
    std::vector<Scheduled> scheduled_;
    std::vector<std::uint8_t> held_;  // LateIntoRequest's chosen reply, until it comes
    Clock::time_point heldSince_;
    bool heldCame_ = false;  // LateIntoRequest: the next reply is the one it came before
    std::mt19937 random_;
    bool babbling_ = false;
    std::thread thread_;
};

// A pseudo-terminal pair for a peer program: the program opens peerPath(); the relay takes
// takeMaster(). Raw mode, so no byte is changed or echoed.
class PeerTerminal {
public:
    PeerTerminal();
    ~PeerTerminal();
    PeerTerminal(const PeerTerminal&) = delete;
    PeerTerminal& operator=(const PeerTerminal&) = delete;

    const std::string& peerPath() const { return path_; }
    int takeMaster();

private:
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
};

// Opens a terminal by its path, raw, for the relay's device end. Throws std::runtime_error.
int openTerminal(const std::string& path);

// The register words of the last reply the device gave to a read of `count` registers from
// `address` (function 3 or 4), or nothing if it gave none.
std::optional<std::vector<std::uint16_t>> lastReadReply(
    const std::vector<RelayedExchange>& exchanges, int function, int address, int count);

}  // namespace testsupport
