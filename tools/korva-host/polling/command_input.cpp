#include "tools/korva-host/polling/command_input.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <utility>

#include "tools/korva-host/io/bounded_input.h"
#include "tools/korva-host/io/checked_stdout.h"
#include "tools/korva-host/steps/step_source.h"

namespace korvahost {

namespace {

// Set by the signal handler and read by every line's thread of a site: a lock-free atomic,
// which a handler may set as a volatile sig_atomic_t, and other threads may read without a race.
std::atomic<bool> stopSignalled{false};
static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler sets it");

void onStopSignal(int)
{
    stopSignalled = true;
}

struct sigaction previousInt;
struct sigaction previousTerm;
struct sigaction previousHup;

bool blank(const std::string& line)
{
    return line.find_first_not_of(" \t\r") == std::string::npos;
}

}  // namespace

// The complete lines of what has come, blank ones left out; at the end, the unfinished last
// line too. A line that holds a NUL byte or passes kMaxCommandLineBytes is no command line:
// the input is not a stream of commands, and the run stops.
std::vector<std::string> DescriptorCommands::completeLines()
{
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    const auto take = [&](std::string line) {
        ++lineNumber_;
        if (line.size() > kMaxCommandLineBytes) {
            throw ScriptError("standard input:" + std::to_string(lineNumber_) + ": longer than " +
                              std::to_string(kMaxCommandLineBytes) +
                              " bytes, the most a command line may hold: not a command line");
        }
        if (const std::size_t column = nulColumn(line)) {
            throw ScriptError("standard input:" + std::to_string(lineNumber_) +
                              ": a NUL byte at column " + std::to_string(column) +
                              ": not a command line");
        }
        if (!blank(line)) {
            lines.push_back(std::move(line));
        }
    };
    for (auto end = pending_.find('\n'); end != std::string::npos;
         end = pending_.find('\n', start)) {
        take(pending_.substr(start, end - start));
        start = end + 1;
    }
    pending_.erase(0, start);
    if ((ended_ && !pending_.empty()) || pending_.size() > kMaxCommandLineBytes) {
        take(std::move(pending_));
        pending_.clear();
    }
    return lines;
}

// Reads what there is now, a chunk at a time, until a line is complete or there is nothing
// more to read for the moment: a device such as /dev/zero never runs dry.
void DescriptorCommands::readAvailable()
{
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(fd_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            return;  // a signal: the session looks at the stop request
        }
        if (got <= 0) {
            ended_ = true;  // the end, or an error that will not pass
            return;
        }
        pending_.append(buffer, static_cast<std::size_t>(got));
        if (pending_.find('\n') != std::string::npos || pending_.size() > kMaxCommandLineBytes) {
            return;
        }
        pollfd more{fd_, POLLIN, 0};
        if (poll(&more, 1, 0) <= 0 || (more.revents & (POLLIN | POLLHUP)) == 0) {
            return;
        }
    }
}

std::vector<std::string> DescriptorCommands::wait(int timeoutMs, int)
{
    if (ended_) {
        poll(nullptr, 0, timeoutMs);
        return {};
    }
    pollfd watched{fd_, POLLIN, 0};
    if (poll(&watched, 1, timeoutMs) <= 0 || watched.revents == 0) {
        return {};
    }
    readAvailable();
    return completeLines();
}

std::vector<std::string> ScheduledCommands::wait(int timeoutMs, int round)
{
    const auto due = afterRound_.find(round);
    if (due != afterRound_.end()) {
        std::vector<std::string> lines = std::move(due->second);
        afterRound_.erase(due);
        return lines;
    }
    poll(nullptr, 0, timeoutMs);
    return {};
}

StopOnSignal::StopOnSignal()
{
    stopSignalled = false;
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a wait in poll() ends at once
    sigaction(SIGINT, &action, &previousInt);
    sigaction(SIGTERM, &action, &previousTerm);
    sigaction(SIGHUP, &action, &previousHup);
}

StopOnSignal::~StopOnSignal()
{
    sigaction(SIGINT, &previousInt, nullptr);
    sigaction(SIGTERM, &previousTerm, nullptr);
    sigaction(SIGHUP, &previousHup, nullptr);
    stopSignalled = false;  // the stop asked for was that run's
}

bool stopRequested()
{
    return stopSignalled || CheckedStdout::failed();
}

void requestStop()
{
    stopSignalled = true;
}

}  // namespace korvahost
