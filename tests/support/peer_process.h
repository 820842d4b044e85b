#pragma once
// A peer program for a test: started with its standard input and output on pipes, ready once
// it prints "ready", stopped by its process id (its input closed, then SIGTERM, then SIGKILL),
// so nothing of it outlives the test.

#include <string>
#include <vector>

#include <sys/types.h>

namespace testsupport {

class PeerProcess {
public:
    // Starts `argv` (argv[0] a path) and waits at most readyMs for its "ready" line. Throws
    // std::runtime_error with what it printed if it does not get ready.
    PeerProcess(const std::vector<std::string>& argv, int readyMs);
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    // Sends one line and returns the line it answers, waiting at most timeoutMs.
    std::string ask(const std::string& line, int timeoutMs = 5000);

private:
    std::string readLine(int timeoutMs);
    void stop();

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string pending_;
};

struct ProgramRun {
    int status = -1;     // the exit status; -1 when it did not exit by itself in time
    std::string output;  // standard output
};

// Runs `argv` (argv[0] a path) to its end with standard input from inputPath (by default
// empty), for at most timeoutMs; one that takes longer is killed.
ProgramRun runProgram(const std::vector<std::string>& argv, int timeoutMs,
                      const std::string& inputPath = "/dev/null");

// Whether `python` can import `module`: a package that may be missing is told from a failure.
bool pythonHas(const std::string& python, const std::string& module);

}  // namespace testsupport
