#include "tools/korva-host/polling/command_input.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace korvahost {

namespace {

volatile std::sig_atomic_t stopSignalled = 0;

void onStopSignal(int)
{
    stopSignalled = 1;
}

struct sigaction previousInt;
struct sigaction previousTerm;

std::vector<std::string> completeLines(std::string& pending, bool ended)
{
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n', start)) {
        lines.push_back(pending.substr(start, end - start));
        start = end + 1;
    }
    pending.erase(0, start);
    if (ended && !pending.empty()) {
        lines.push_back(pending);
        pending.clear();
    }
    return lines;
}

}  // namespace

// Reads everything there is now: a file to its end, a pipe or terminal what has arrived.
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
    return completeLines(pending_, ended_);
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
    stopSignalled = 0;
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a wait in poll() ends at once
    sigaction(SIGINT, &action, &previousInt);
    sigaction(SIGTERM, &action, &previousTerm);
}

StopOnSignal::~StopOnSignal()
{
    sigaction(SIGINT, &previousInt, nullptr);
    sigaction(SIGTERM, &previousTerm, nullptr);
}

bool stopRequested()
{
    return stopSignalled != 0;
}

}  // namespace korvahost
