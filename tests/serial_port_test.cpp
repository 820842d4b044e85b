// korva-host's serial port as the device on it sees it, against a slave of its own on a
// pseudo-terminal (tests/peers/paced_slave.py): opened with the stop bits that read's
// --stop-bits, run's, a device's settings or its site line give; and left as it was found on
// every way out of korva-host: its standard output closed (korva-host run ... | head -1),
// SIGINT, SIGTERM, SIGHUP, an error, the end of its rounds; and not opened at all by a site whose
// two lines name it.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/peer_process.h"
#include "tests/support/scratch_working_dir.h"
#include "tests/support/test_cases.h"
#include "tests/support/timing.h"

extern char** environ;

namespace {

constexpr const char* kPython = "/usr/bin/python3";

// One reading, one threshold: enough for run to poll and complete its rounds.
std::string meterSettings(const std::string& modbusMembers)
{
    return R"({"appSetting": {"b_mode": "5"}, "thresholdSetting": {
    "t": {"SignalName": "temp1", "ID": "T", "UpValue": "23", "UpReconverValue": "22", "UpAlarmLevel": "2"}},
  "modbusSetting": {)" +
           modbusMembers + R"("timeoutMs": 300, "registers": [{"key": "temp1", "address": 0}]}})";
}

// The paced slave, serving on a pseudo-terminal at 9600 baud; its terminal is korva-host's port.
class SerialPortTest : public ::testing::Test {
protected:
    SerialPortTest()
        : slave_({kPython, KORVA_TESTS_DIR "/peers/paced_slave.py", "9600", "N"}, 10000),
          port_(slave_.ask("path"))
    {
        folder_.write("meter.json", meterSettings(""));
        folder_.write("meter-8n2.json", meterSettings(R"("stopBits": 2, )"));
        folder_.write("site.yaml", "lines:\n  - serial: " + port_ +
                                       "\n    stopBits: 2\n    timeoutMs: 300\n    devices:\n"
                                       "      - {name: meter, settings: meter.json}\n");
    }

    // korva-host COMMAND ARGS..., the word PORT standing for the port.
    std::vector<std::string> command(std::vector<std::string> args) const
    {
        std::vector<std::string> argv;
        const std::string emulator = KORVA_EMULATOR;
        if (!emulator.empty()) argv.push_back(emulator);
        argv.push_back(KORVA_HOST);
        for (std::string& arg : args) argv.push_back(arg == "PORT" ? port_ : std::move(arg));
        return argv;
    }

    testsupport::PeerProcess slave_;
    std::string port_;
    testsupport::ScratchWorkingDir folder_;
};

// korva-host started with its standard input and output on pipes of the test, its standard
// error into a file; stopped by its process id if it outlives the test.
class HostProcess {
public:
    explicit HostProcess(const std::vector<std::string>& argv)
    {
        int input[2];
        int output[2];
        if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) {
            throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "errors.txt",
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        const int error = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(input[0]);
        close(output[1]);
        input_ = input[1];
        output_ = output[0];
        if (error != 0) throw std::runtime_error(std::string("spawn: ") + std::strerror(error));
    }
    ~HostProcess()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (input_ >= 0) close(input_);
        if (output_ >= 0) close(output_);
    }
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;

    // Reads standard output until `text` has come; false if it does not within timeoutMs.
    bool waitFor(const std::string& text, int timeoutMs)
    {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (printed_.find(text) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd ready{output_, POLLIN, 0};
            if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
                return false;
            }
            char chunk[4096];
            const ssize_t got = read(output_, chunk, sizeof chunk);
            if (got <= 0) return false;
            printed_.append(chunk, static_cast<std::size_t>(got));
        }
        return true;
    }
    // The reader of its standard output goes away, as head does after its first line.
    void closeOutput()
    {
        close(output_);
        output_ = -1;
    }
    void signal(int number) const { kill(pid_, number); }
    void give(const std::string& input) const
    {
        ASSERT_EQ(write(input_, input.data(), input.size()), static_cast<ssize_t>(input.size()));
    }
    // Its exit status, or -1 if it does not end by itself within timeoutMs (it is killed then).
    int exitStatus(int timeoutMs)
    {
        int status = 0;
        for (int waited = 0; waitpid(pid_, &status, WNOHANG) == 0; waited += 10) {
            if (waited >= timeoutMs) return -1;
            poll(nullptr, 0, 10);
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    const std::string& printed() const { return printed_; }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string printed_;
};

std::string fileText(const std::string& path)
{
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The settings of a terminal that a program sets and should give back: modes, rate, control
// characters.
struct PortSettings {
    termios modes{};

    bool operator==(const PortSettings& other) const
    {
        return modes.c_iflag == other.modes.c_iflag && modes.c_oflag == other.modes.c_oflag &&
               modes.c_cflag == other.modes.c_cflag && modes.c_lflag == other.modes.c_lflag &&
               cfgetispeed(&modes) == cfgetispeed(&other.modes) &&
               cfgetospeed(&modes) == cfgetospeed(&other.modes) &&
               std::memcmp(modes.c_cc, other.modes.c_cc, sizeof modes.c_cc) == 0;
    }
};

std::ostream& operator<<(std::ostream& out, const PortSettings& port)
{
    return out << "iflag " << std::hex << port.modes.c_iflag << " oflag " << port.modes.c_oflag
               << " cflag " << port.modes.c_cflag << " lflag " << port.modes.c_lflag << std::dec
               << " speed " << cfgetospeed(&port.modes);
}

// The port held open by the test, so that its settings outlive korva-host's use of it.
class HeldPort {
public:
    explicit HeldPort(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_NOCTTY)) {}
    ~HeldPort()
    {
        if (fd_ >= 0) close(fd_);
    }
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;

    PortSettings settings() const
    {
        PortSettings port;
        EXPECT_EQ(tcgetattr(fd_, &port.modes), 0) << std::strerror(errno);
        return port;
    }
    // As a port that another program left, and korva-host would not set it: 1200 baud, two stop
    // bits, a line discipline that echoes and edits lines.
    void setUnlikeKorvaHost() const
    {
        PortSettings port = settings();
        cfsetspeed(&port.modes, B1200);
        port.modes.c_cflag |= CSTOPB;
        port.modes.c_lflag |= ICANON | ECHO | ISIG;
        port.modes.c_iflag |= ICRNL;
        port.modes.c_oflag |= OPOST;
        ASSERT_EQ(tcsetattr(fd_, TCSANOW, &port.modes), 0) << std::strerror(errno);
    }

private:
    int fd_;
};

struct StopBitsCase : testsupport::NamedCase {
    std::vector<std::string> args;
    const char* stopBits;  // as the slave saw its port set at the last request
};

class OpenedWith : public SerialPortTest, public ::testing::WithParamInterface<StopBitsCase> {};

TEST_P(OpenedWith, TheStopBitsGiven)
{
    const auto run = testsupport::runProgram(command(GetParam().args), 60000);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(slave_.ask("stopbits"), GetParam().stopBits) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    SerialPort, OpenedWith,
    ::testing::Values(
        StopBitsCase{{"ReadByDefaultOne"}, {"read", "--serial", "PORT", "--rounds", "1"}, "1"},
        StopBitsCase{{"ReadStopBitsOption"},
                     {"read", "--serial", "PORT", "--stop-bits", "2", "--rounds", "1"},
                     "2"},
        StopBitsCase{{"RunTheSettings"},
                     {"run", "--plugin", KORVA_F_PLUGIN_PATH, "--settings", "meter-8n2.json",
                      "--serial", "PORT", "--rounds", "1"},
                     "2"},
        StopBitsCase{{"RunStopBitsOptionOverTheSettings"},
                     {"run", "--plugin", KORVA_F_PLUGIN_PATH, "--settings", "meter-8n2.json",
                      "--serial", "PORT", "--stop-bits", "1", "--rounds", "1"},
                     "1"},
        StopBitsCase{
            {"RunTheSiteLine"},
            {"run", "--plugin", KORVA_F_PLUGIN_PATH, "--site", "site.yaml", "--rounds", "1"},
            "2"}),
    testsupport::CaseName());

// Two lines of a site on the port, one naming it through a link (as /dev/serial/by-id/... names
// a /dev/ttyUSB*): refused by check --site and by run --site before anything goes out on it.
TEST_F(SerialPortTest, TwoSiteLinesOnItAreRefusedBeforeTheLine)
{
    std::filesystem::create_symlink(port_, "by-id-link");
    folder_.write(
        "two-lines.yaml",
        "lines:\n"
        "  - {name: a, serial: " +
            port_ +
            ", devices: [{name: m1, settings: meter.json}]}\n"
            "  - {name: b, serial: by-id-link, devices: [{name: m2, settings: meter.json}]}\n");
    const std::string refusal =
        "error: two-lines.yaml:3:5 b: its serial device by-id-link is line a's (" + port_ +
        ") too: two lines would fight over one device";
    const auto check = testsupport::runProgram(
        command({"check", "--plugin", KORVA_F_PLUGIN_PATH, "--site", "two-lines.yaml"}), 60000);
    EXPECT_EQ(check.status, 2) << check.output;
    EXPECT_THAT(check.output, ::testing::HasSubstr(refusal));
    HostProcess run(command({"run", "--plugin", KORVA_F_PLUGIN_PATH, "--site", "two-lines.yaml"}));
    EXPECT_EQ(run.exitStatus(testsupport::widenedMs(10000)), 1) << fileText("errors.txt");
    EXPECT_THAT(fileText("errors.txt"), ::testing::HasSubstr(refusal));
    EXPECT_EQ(slave_.ask("stopbits"), "none") << "a request went out";
}

// How a case makes korva-host end once it has polled: its reader goes away, a signal, an input
// it refuses, or nothing (its rounds end).
enum class WayOut { ClosedOutput, Signal, RefusedInput, RoundsEnd };

struct WayOutCase : testsupport::NamedCase {
    std::vector<std::string> args;
    const char* polled;  // what standard output says once the port has been used
    WayOut way;
    int signal;  // for WayOut::Signal
    int status;
    const char* said;  // on standard error
};

class LeavesThePort : public SerialPortTest, public ::testing::WithParamInterface<WayOutCase> {};

TEST_P(LeavesThePort, AsItFoundIt)
{
    const WayOutCase& way = GetParam();
    HeldPort port(port_);
    port.setUnlikeKorvaHost();
    const PortSettings before = port.settings();
    HostProcess host(command(way.args));
    ASSERT_TRUE(host.waitFor(way.polled, testsupport::widenedMs(10000)))
        << host.printed() << fileText("errors.txt");
    EXPECT_FALSE(port.settings() == before) << "korva-host did not set the port at all";
    switch (way.way) {
        case WayOut::ClosedOutput:
            host.closeOutput();
            break;
        case WayOut::Signal:
            host.signal(way.signal);
            break;
        case WayOut::RefusedInput:
            host.give(std::string("write 1\0 2\n", 11));
            break;
        case WayOut::RoundsEnd:
            break;
    }
    EXPECT_EQ(host.exitStatus(testsupport::widenedMs(10000)), way.status)
        << host.printed() << fileText("errors.txt");
    EXPECT_THAT(fileText("errors.txt"), ::testing::HasSubstr(way.said));
    EXPECT_EQ(port.settings(), before);
}

// Each keeps polling (no --rounds, a round every 50 ms) until its way out but the last.
const std::vector<std::string> kRun = {"run",        "--plugin",   KORVA_F_PLUGIN_PATH,
                                       "--settings", "meter.json", "--serial",
                                       "PORT",       "--interval", "50"};
const std::vector<std::string> kRead = {"read", "--serial", "PORT", "--interval", "50"};
const std::vector<std::string> kRunSite = {
    "run", "--plugin", KORVA_F_PLUGIN_PATH, "--site", "site.yaml", "--interval", "50"};

std::vector<std::string> plus(std::vector<std::string> args, const std::vector<std::string>& more)
{
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

constexpr const char* kClosedPipe = "korva-host: cannot write standard output: Broken pipe";

INSTANTIATE_TEST_SUITE_P(
    SerialPort, LeavesThePort,
    ::testing::Values(
        WayOutCase{
            {"RunWhoseOutputIsClosed"}, kRun, "round 1: ", WayOut::ClosedOutput, 0, 1, kClosedPipe},
        WayOutCase{{"ReadWhoseOutputIsClosed"},
                   kRead,
                   "poll 1: ",
                   WayOut::ClosedOutput,
                   0,
                   1,
                   kClosedPipe},
        WayOutCase{{"SiteRunWhoseOutputIsClosed"},
                   kRunSite,
                   "round 1: ",
                   WayOut::ClosedOutput,
                   0,
                   1,
                   kClosedPipe},
        WayOutCase{{"RunInterrupted"}, kRun, "round 1: ", WayOut::Signal, SIGINT, 0, ""},
        WayOutCase{{"RunTerminated"}, kRun, "round 1: ", WayOut::Signal, SIGTERM, 0, ""},
        WayOutCase{{"RunHungUp"}, kRun, "round 1: ", WayOut::Signal, SIGHUP, 0, ""},
        WayOutCase{{"ReadInterrupted"}, kRead, "poll 1: ", WayOut::Signal, SIGINT, 0, ""},
        WayOutCase{{"SiteRunTerminated"}, kRunSite, "round 1: ", WayOut::Signal, SIGTERM, 0, ""},
        WayOutCase{{"RunStoppedByAnError"},
                   kRun,
                   "round 1: ",
                   WayOut::RefusedInput,
                   0,
                   2,
                   "korva-host: standard input:1: a NUL byte at column 8: not a command line"},
        WayOutCase{{"RunAtTheEndOfItsRounds"},
                   plus(kRun, {"--rounds", "3"}),
                   "round 1: ",
                   WayOut::RoundsEnd,
                   0,
                   0,
                   ""}),
    testsupport::CaseName());

}  // namespace
