#pragma once
// Where a polling session's commands come from: a file descriptor (standard input), or a
// schedule (the demo's write).

#include <map>
#include <string>
#include <vector>

namespace korvahost {

class CommandSource {
public:
    virtual ~CommandSource() = default;
    // Waits at most timeoutMs for command lines and returns those that came; returns early when
    // lines come or a signal interrupts the wait. `round` is the last round polled.
    virtual std::vector<std::string> wait(int timeoutMs, int round) = 0;
};

// Lines read from a descriptor, blank ones left out; at its end, waits only for the time. A
// line with a NUL byte or longer than kMaxCommandLineBytes throws ScriptError, naming it.
class DescriptorCommands : public CommandSource {
public:
    explicit DescriptorCommands(int fd) : fd_(fd) {}
    std::vector<std::string> wait(int timeoutMs, int round) override;

private:
    void readAvailable();
    std::vector<std::string> completeLines();

    int fd_;
    bool ended_ = false;
    std::string pending_;
    int lineNumber_ = 0;
};

// Lines given after a round, by its number.
class ScheduledCommands : public CommandSource {
public:
    explicit ScheduledCommands(std::map<int, std::vector<std::string>> afterRound)
        : afterRound_(std::move(afterRound))
    {
    }
    std::vector<std::string> wait(int timeoutMs, int round) override;

private:
    std::map<int, std::vector<std::string>> afterRound_;
};

// SIGINT, SIGTERM and SIGHUP ask a polling run to stop after the current round instead of ending
// the process, while one of these is in scope: the way out closes the serial port, which
// libmodbus gives back its settings as it found them. Made before the port is opened.
class StopOnSignal {
public:
    StopOnSignal();
    ~StopOnSignal();
    StopOnSignal(const StopOnSignal&) = delete;
    StopOnSignal& operator=(const StopOnSignal&) = delete;
};

// Whether a polling run is to stop after its current round: a signal above came, standard output
// can no longer be written (a closed pipe, a full disk: what it would print is lost), or one
// line of a site failed (requestStop).
bool stopRequested();
// Asks every polling run of the process to stop after its current round.
void requestStop();

}  // namespace korvahost
