// The memory InitSetting takes in working mode 1 for the costliest signal-map files of the
// largest size read: the shapes that give yaml-cpp (or the INI reader) the most nodes per byte,
// the deepest nesting read, aliases, and files refused on their way. Each case runs in a child
// process of its own whose peak resident memory is reset before InitSetting, so the figure is
// what InitSetting itself took, whatever the test program held before.

#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "config/signal_map_limits.h"
#include "tests/support/init_setting_run.h"
#include "tests/support/loaded_plugin.h"
#include "tests/support/scratch_working_dir.h"
#include "tests/support/test_cases.h"

namespace {

// The bound docs/host-contract.md states for InitSetting on any file.
constexpr long kInitSettingPeakBoundKiB = 16 * 1024;

// A text of exactly kMaxSignalMapFileBytes: head, then body repeated, then tail, padded with
// spaces before the tail.
std::string largestFile(const std::string& head, const std::string& body, const std::string& tail)
{
    std::string text = head;
    while (text.size() + body.size() + tail.size() <= kMaxSignalMapFileBytes) {
        text += body;
    }
    text.append(kMaxSignalMapFileBytes - text.size() - tail.size(), ' ');
    return text + tail;
}

// A text of at most kMaxSignalMapFileBytes and at most count entries: head, then lines of
// indent + "kn" + separator with n counting up, then tail.
std::string numberedEntries(const std::string& head, const std::string& indent,
                            const std::string& separator, const std::string& tail,
                            std::size_t count)
{
    std::string text = head;
    for (std::size_t n = 0; n < count; ++n) {
        const std::string line = indent + "k" + std::to_string(n) + separator + "\n";
        if (text.size() + line.size() + tail.size() > kMaxSignalMapFileBytes) {
            break;
        }
        text += line;
    }
    return text + tail;
}

struct MemoryCase : testsupport::NamedCase {
    const char* path;
    std::string text;
};

// A value of /proc/self/status in KiB ("VmRSS", "VmHWM"), or -1.
long statusKiB(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, field.size() + 1, field + ":") == 0) {
            return std::stol(line.substr(field.size() + 1));
        }
    }
    return -1;
}

// Resets the process's peak resident memory to its present size.
bool resetPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

// In a child: InitSetting of a fresh device in mode 1 on the case's file, its log to
// /dev/null. Writes the peak above the start, in KiB, to fd; -1 when it cannot be measured.
[[noreturn]] void measureInChild(const MemoryCase& c, int fd)
{
    long taken = -1;
    {
        testsupport::ScratchWorkingDir dir;
        dir.write(c.path, c.text);
        testsupport::DevicePtr device = testsupport::makeDevice();
        device->dataId_ = 5156;
        device->deviceType_ = "M1";
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        ::dup2(null, STDOUT_FILENO);
        const Json::Value settings;
        const long start = statusKiB("VmRSS");
        if (start > 0 && resetPeak()) {
            try {
                device->InitSetting(settings);
            } catch (...) {
            }
            const long peak = statusKiB("VmHWM");
            taken = peak - start;
        }
    }
    const ssize_t ignored = ::write(fd, &taken, sizeof taken);
    (void)ignored;
    ::_exit(0);
}

class SignalMapMemory : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(SignalMapMemory, InitSettingStaysUnderItsBound)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory and quarantine make the figure meaningless";
#endif
    const MemoryCase& c = GetParam();
    testsupport::loadedPlugin();
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(fds[0]);
        measureInChild(c, fds[1]);
    }
    ::close(fds[1]);
    long taken = -1;
    const ssize_t got = ::read(fds[0], &taken, sizeof taken);
    ::close(fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child died";
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof taken));
    if (taken < 0) {
        GTEST_SKIP() << "this system cannot reset a process's peak memory (/proc/self/clear_refs)";
    }
    RecordProperty("peak_kib_above_start", std::to_string(taken));
    EXPECT_LT(taken, kInitSettingPeakBoundKiB)
        << c.name << ": InitSetting took " << taken << " KiB above the process's start";
}

std::string deepestFlow()
{
    const int depth = kMaxSignalMapNesting - 1;  // under the top-level mapping
    return std::string(depth, '[') + std::string(depth, ']') + ",";
}

// As many entries as the node bound lets through: two nodes each, and three for the top-level
// mapping, "AI" and its mapping.
constexpr std::size_t kMostYamlEntries = (kMaxSignalMapYamlNodes - 3) / 2;
constexpr std::size_t kMostIniEntries = kMaxSignalMapIniLines - 3;

// An anchor of a sixteenth of the entry-text bound, named by enough AI entries to pass it.
std::string aliasesOfALongAnchor()
{
    std::string text = "x: &n " + std::string(kMaxSignalMapEntryTextBytes / 16, 'n') + "\nAI:\n";
    for (int i = 0; i < 20; ++i) {
        text += "  k" + std::to_string(i) + ": *n\n";
    }
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    LargestFiles, SignalMapMemory,
    ::testing::Values(
        // Every comma an entry with a null key, id and name: up to the node bound, and past it.
        MemoryCase{"YamlFlowOfEmptyEntries", "ini/5156.yaml",
                   "AI: {" + std::string(kMostYamlEntries - 1, ',') + "}\n"},
        MemoryCase{"YamlFlowOfEmptyEntriesPastTheNodeBound", "ini/5156.yaml",
                   largestFile("AI: {", ",", "}\n")},
        MemoryCase{"YamlFlowOfEmptyPairs", "ini/5156.yaml", largestFile("AI: {", ":,", "}\n")},
        // Entries of real length, as many as the file holds or the node bound lets through.
        MemoryCase{"YamlEntriesOfRealLength", "ini/5156.yaml",
                   numberedEntries("AI:\n", "  ", ": SIG00000001,Cabinet temperature", "",
                                   kMostYamlEntries)},
        MemoryCase{"YamlLongScalars", "ini/5156.yaml",
                   largestFile("AI:\n", "  " + std::string(4000, 'k') + ": v\n", "")},
        MemoryCase{"YamlFlowSequenceOfEmpties", "ini/5156.yaml", largestFile("AI: [", ",", "]\n")},
        MemoryCase{"YamlNestedToTheLimit", "ini/5156.yaml",
                   largestFile("x: [", deepestFlow(), "]\n")},
        MemoryCase{"YamlAliasesOfAnAnchor", "ini/5156.yaml",
                   largestFile("a: &a {k: v, l: w, m: x}\nAI: [", "*a,", "]\n")},
        MemoryCase{"YamlAliasesOfALongAnchor", "ini/5156.yaml", aliasesOfALongAnchor()},
        // Tokens yaml-cpp's scanner holds while flow collections are open.
        MemoryCase{"YamlKeysInDeepFlow", "ini/5156.yaml",
                   largestFile(std::string(kMaxSignalMapNesting - 2, '['), "a: ", "")},
        MemoryCase{"YamlAnchorsInDeepFlow", "ini/5156.yaml",
                   largestFile(std::string(kMaxSignalMapNesting - 2, '['), "&a ", "")},
        MemoryCase{"YamlDeepSequencesAfterTheDocument", "ini/5156.yaml",
                   largestFile("", deepestFlow(), "")},
        // Refused by the nesting bound before yaml-cpp builds anything.
        MemoryCase{"YamlUnclosedBrackets", "ini/5156.yaml",
                   std::string(kMaxSignalMapFileBytes, '[')},
        MemoryCase{"YamlBalancedBrackets", "ini/5156.yaml",
                   std::string(kMaxSignalMapFileBytes / 2, '[') +
                       std::string(kMaxSignalMapFileBytes / 2, ']')},
        MemoryCase{"IniShortEntries", "ini/5156.ini",
                   numberedEntries("[AI]\n", "", "=", "[ALARM]\nd=X\n", kMostIniEntries)},
        MemoryCase{"IniShortEntriesPastTheLineBound", "ini/5156.ini",
                   numberedEntries("[AI]\n", "", "=", "[ALARM]\nd=X\n", kMaxSignalMapFileBytes)},
        MemoryCase{"IniEntriesOfRealLength", "ini/5156.ini",
                   numberedEntries("[AI]\n", "", "=SIG00000001,Cabinet temperature",
                                   "[ALARM]\nd=X\n", kMostIniEntries)},
        MemoryCase{"IniLongLines", "ini/5156.ini",
                   largestFile("[AI]\n", std::string(4000, 'k') + "=v\n", "[ALARM]\nd=X\n")}),
    testsupport::CaseName());

}  // namespace
