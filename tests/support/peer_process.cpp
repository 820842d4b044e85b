/*
 * Starts child programs with posix_spawn and talks to them over pipes. A PeerProcess lives on: its
 * constructor reads lines until "ready", ask() writes a line and reads the answer through
 * readLine(), and stop() ends and reaps it. runProgram() instead gathers output until it closes or
 * time is up, and pythonHas() looks only at the exit status. Where pipes are used, the parent
 * closes its copies of the child's ends, as otherwise it would never see the output end.
 */
#include "tests/support/peer_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace testsupport {

namespace {

void closeIfOpen(int& fd)
{
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

pid_t spawn(const std::vector<std::string>& argv, int input, int output, bool errors = true)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The pipes' own descriptors close on exec and only these duplicates stay open in the child; a
    // stray copy of its input's write end would hide the end of input from it.
    if (input >= 0) posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    if (output >= 0) posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    if (output >= 0 && errors) posix_spawn_file_actions_adddup2(&actions, output, STDERR_FILENO);
    std::vector<char*> args;
    for (const auto& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn returns the error number instead of setting errno, and does not search PATH for
    // argv[0].
    const int error = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(error));
    }
    return pid;
}

// Waits at most ms for the process to end; true when it has.
bool reaped(pid_t pid, int ms)
{
    // The process is checked before each wait and once more at the limit: for ms = 20, at 0, 10
    // and 20.
    for (int waited = 0;; waited += 10) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            return true;
        }
        if (waited >= ms) {
            return false;
        }
        poll(nullptr, 0, 10);
    }
}

}  // namespace

PeerProcess::PeerProcess(const std::vector<std::string>& argv, int readyMs)
{
    int toPeer[2];
    int fromPeer[2];
    if (pipe2(toPeer, O_CLOEXEC) != 0 || pipe2(fromPeer, O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    }
    try {
        pid_ = spawn(argv, toPeer[0], fromPeer[1]);
    } catch (...) {
        close(toPeer[0]);
        close(toPeer[1]);
        close(fromPeer[0]);
        close(fromPeer[1]);
        throw;
    }
    close(toPeer[0]);
    close(fromPeer[1]);
    input_ = toPeer[1];
    output_ = fromPeer[0];
    std::string said;
    for (;;) {
        const std::string line = readLine(readyMs);
        if (line == "ready") {
            return;
        }
        said += line + "\n";
        if (line.empty()) {
            // The destructor does not run for an object whose constructor throws, so the child and
            // its pipes are ended here.
            stop();
            throw std::runtime_error(argv[0] + " did not get ready; it said:\n" + said);
        }
    }
}

PeerProcess::~PeerProcess()
{
    stop();
}

void PeerProcess::stop()
{
    closeIfOpen(input_);  // a peer that reads its input ends by itself
    // A pid of -1 would make kill() address every process it may signal. Setting it back to -1
    // below lets a second stop() do nothing.
    if (pid_ > 0) {
        if (!reaped(pid_, 2000)) {
            kill(pid_, SIGTERM);
            if (!reaped(pid_, 2000)) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
            }
        }
        pid_ = -1;
    }
    // Closed last, so a peer that still prints while ending does not write to a broken pipe.
    closeIfOpen(output_);
}

std::string PeerProcess::ask(const std::string& line, int timeoutMs)
{
    const std::string sent = line + "\n";
    if (write(input_, sent.data(), sent.size()) != static_cast<ssize_t>(sent.size())) {
        throw std::runtime_error("the peer does not take input");
    }
    return readLine(timeoutMs);
}

// A line without its end; empty when none came in time or the peer closed its output.
std::string PeerProcess::readLine(int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto end = pending_.find('\n');
        if (end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            // What follows the line break stays for the next call: "ready\n42" returns "ready" and
            // keeps "42".
            pending_.erase(0, end + 1);
            return line;
        }
        // The limit is for the whole line, not each read, so the time left is worked out anew in
        // every pass.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        pollfd watched{output_, POLLIN, 0};
        if (left <= 0 || poll(&watched, 1, static_cast<int>(left)) <= 0) {
            return "";
        }
        char chunk[512];
        const ssize_t got = read(output_, chunk, sizeof chunk);
        if (got <= 0) {
            return "";
        }
        pending_.append(chunk, static_cast<std::size_t>(got));
    }
}

bool pythonHas(const std::string& python, const std::string& module)
{
    // Tested first because spawn() throws on a program it cannot start, while a missing python
    // should just give false.
    if (access(python.c_str(), X_OK) != 0) {
        return false;
    }
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t pid = spawn({python, "-c", "import " + module}, -1, null);
    close(null);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

ProgramRun runProgram(const std::vector<std::string>& argv, int timeoutMs,
                      const std::string& inputPath)
{
    int fromProgram[2];
    if (pipe2(fromProgram, O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    }
    const int null = open(inputPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (null < 0) {
        close(fromProgram[0]);
        close(fromProgram[1]);
        throw std::runtime_error("cannot read " + inputPath + ": " + std::strerror(errno));
    }
    pid_t pid = -1;
    try {
        // With errors false the program's standard error stays the test's own and out of
        // run.output.
        pid = spawn(argv, null, fromProgram[1], false);
    } catch (...) {
        close(null);
        close(fromProgram[0]);
        close(fromProgram[1]);
        throw;
    }
    close(null);
    close(fromProgram[1]);
    ProgramRun run;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        pollfd watched{fromProgram[0], POLLIN, 0};
        if (left <= 0 || poll(&watched, 1, static_cast<int>(left)) <= 0) {
            // The program is not waited for yet, so the pid is still its own even if it has just
            // ended. Death by this signal is not an exit, which makes the status -1 below.
            kill(pid, SIGKILL);
            break;
        }
        char chunk[4096];
        const ssize_t got = read(fromProgram[0], chunk, sizeof chunk);
        if (got <= 0) {
            break;
        }
        run.output.append(chunk, static_cast<std::size_t>(got));
    }
    close(fromProgram[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace testsupport
