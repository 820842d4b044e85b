// Working mode 1 at setting time: the search for the signal-map file in the working directory,
// its YAML and INI forms, and the AI listing, through devices of the loaded plug-in.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <yaml-cpp/exceptions.h>
#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include "config/signal_map_file_text.h"
#include "host/standin/host_recorder.h"
#include "tests/support/device_probe.h"
#include "tests/support/init_setting_run.h"
#include "tests/support/loaded_plugin.h"
#include "tests/support/scratch_working_dir.h"
#include "tests/support/test_cases.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using testsupport::InitSettingRun;
using testsupport::raised;

namespace {

// A device with data id 5156 and type M1 in a fresh working directory. Settings without
// "appSetting" leave it in working mode 1, so every InitSetting searches for the file.
class SignalMapFileTest : public ::testing::Test {
protected:
    SignalMapFileTest() : device_(testsupport::makeDevice())
    {
        device_->dataId_ = 5156;
        device_->deviceType_ = "M1";
    }

    InitSettingRun initSetting(const Json::Value& settings = Json::Value())
    {
        return testsupport::runInitSetting(*device_, settings);
    }
    AiSignalMap& aiSignals() { return DeviceProbe::aiSignals(*device_); }
    AlarmSignalIdMap& alarmSignals() { return DeviceProbe::alarmSignals(*device_); }

    testsupport::ScratchWorkingDir dir_;
    testsupport::DevicePtr device_;
    standin::HostRecorder host_;
};

// ---- Which file is chosen ----

struct SearchCase : testsupport::NamedCase {
    std::uint32_t dataId;
    std::string deviceType;
    std::vector<std::string> files;
    std::string chosen;
};

// Each file names itself in one AI entry (and, in the INI form, one ALARM entry, which that
// form requires), so the maps show which file was read.
std::string selfNamingFile(const std::string& path)
{
    if (path.size() >= 4 && path.compare(path.size() - 4, 4, ".ini") == 0) {
        return "[AI]\nfrom=" + path + "\n[ALARM]\nfrom=" + path + "\n";
    }
    return "AI:\n  from: '" + path + "'\n";
}

class SignalMapFileSearch : public SignalMapFileTest,
                            public ::testing::WithParamInterface<SearchCase> {};

TEST_P(SignalMapFileSearch, ReadsTheFirstCandidateThatExists)
{
    const SearchCase& c = GetParam();
    device_->dataId_ = c.dataId;
    device_->deviceType_ = c.deviceType;
    for (const std::string& file : c.files) {
        dir_.write(file, selfNamingFile("./" + file));
    }

    const InitSettingRun run = initSetting();

    ASSERT_FALSE(run.error);
    const bool ini = c.chosen.compare(c.chosen.size() - 4, 4, ".ini") == 0;
    std::vector<std::string> expected = {"parse ini/yaml filename:" + c.chosen};
    if (ini) {
        expected.push_back("alarmSignalIdMap_ from : " + c.chosen);
    }
    expected.push_back("AI " + std::to_string(c.dataId));
    expected.push_back("first:from second:" + c.chosen + " name:" + c.chosen);
    EXPECT_THAT(run.lines, ElementsAreArray(expected));
    EXPECT_EQ(aiSignals().at("from"), std::make_pair(c.chosen, c.chosen));
    EXPECT_THAT(host_.names(), ElementsAre("InitSetting"));
}

const std::vector<std::string> kAllEight = {
    "ini/5156.yaml",        "ini/5156.ini",        "ini/M1.yaml",        "ini/M1.ini",
    "ini/tarvel/5156.yaml", "ini/tarvel/5156.ini", "ini/tarvel/M1.yaml", "ini/tarvel/M1.ini",
};

INSTANTIATE_TEST_SUITE_P(
    Order, SignalMapFileSearch,
    ::testing::Values(
        SearchCase{"AllEightGiveIdYamlInIni", 5156, "M1", kAllEight, "./ini/5156.yaml"},
        SearchCase{
            "IdIniBeforeTypeYaml", 5156, "M1", {"ini/M1.yaml", "ini/5156.ini"}, "./ini/5156.ini"},
        SearchCase{"IniFolderBeforeTarvel",
                   5156,
                   "M1",
                   {"ini/tarvel/5156.yaml", "ini/M1.yaml"},
                   "./ini/M1.yaml"},
        SearchCase{
            "TypeYamlBeforeTypeIni", 5156, "M1", {"ini/M1.ini", "ini/M1.yaml"}, "./ini/M1.yaml"},
        SearchCase{"TarvelIdBeforeTarvelType",
                   5156,
                   "M1",
                   {"ini/tarvel/M1.yaml", "ini/tarvel/5156.ini"},
                   "./ini/tarvel/5156.ini"},
        SearchCase{
            "TarvelTypeIniIsTheLastTry", 5156, "M1", {"ini/tarvel/M1.ini"}, "./ini/tarvel/M1.ini"},
        SearchCase{"SuffixIsCaseSensitive",
                   5156,
                   "M1",
                   {"ini/5156.YAML", "ini/tarvel/M1.ini"},
                   "./ini/tarvel/M1.ini"},
        SearchCase{"OnlyTheTwoFoldersCount",
                   5156,
                   "M1",
                   {"5156.yaml", "ini/other/5156.yaml", "ini/tarvel/M1.yaml"},
                   "./ini/tarvel/M1.yaml"},
        SearchCase{"EmptyTypeNamesTheBareSuffix",
                   5156,
                   "",
                   {"ini/tarvel/5156.ini", "ini/.ini"},
                   "./ini/.ini"},
        SearchCase{"IdIsUnsignedDecimal",
                   4000000000u,
                   "M1",
                   {"ini/4000000000.ini", "ini/M1.yaml"},
                   "./ini/4000000000.ini"}),
    testsupport::CaseName());

TEST_F(SignalMapFileTest, NoFileFoundLogsTwoLinesAndKeepsTheMaps)
{
    dir_.write("5156.yaml", "AI:\n  k: A,a\n");  // outside the folders searched
    aiSignals()["old"] = {"OLD", "old name"};
    alarmSignals()["door"] = "ALM";

    const InitSettingRun run = initSetting();

    ASSERT_FALSE(run.error);
    EXPECT_THAT(run.lines,
                ElementsAre("data_id:5156 model:M1 b ini not found", "parse ini/yaml filename:"));
    EXPECT_EQ(aiSignals(), (AiSignalMap{{"old", {"OLD", "old name"}}}));
    EXPECT_EQ(alarmSignals(), (AlarmSignalIdMap{{"door", "ALM"}}));
    EXPECT_THAT(host_.names(), ElementsAre("InitSetting"));
}

TEST_F(SignalMapFileTest, ThresholdModesSearchNoFile)
{
    dir_.write("ini/5156.yaml", "AI:\n  k: A,a\n");
    const std::vector<std::pair<int, std::vector<std::string>>> modes = {
        {5, {"InitSetting 5156 b_mode_:5"}},
        {3, {"InitSetting 5156 b_mode_:3", "here 1"}},
    };
    for (const auto& [mode, lines] : modes) {
        Json::Value settings;
        settings["appSetting"]["b_mode"] = mode;
        const InitSettingRun run = initSetting(settings);
        ASSERT_FALSE(run.error);
        EXPECT_EQ(run.lines, lines) << "mode " << mode;
    }
    EXPECT_THAT(aiSignals(), IsEmpty());
}

// ---- What the readers store ----

struct SplitRow {
    const char* key;
    const char* value;
    const char* id;
    const char* name;
};

// The value is split at its first comma, nothing trimmed.
const std::vector<SplitRow> kSplitRows = {
    {"r1", "A,B", "A", "B"}, {"r2", "A,B,C", "A", "B,C"}, {"r3", "A", "A", "A"},
    {"r4", ",B", "", "B"},   {"r5", "A,", "A", ""},       {"r6", "A, B", "A", " B"},
    {"r7", "", "", ""},
};

enum class FileForm { kYaml, kIni };

void PrintTo(FileForm form, std::ostream* os)
{
    *os << (form == FileForm::kYaml ? "yaml" : "ini");
}

// Both sections hold every row, in reverse key order, so file order and key order differ.
std::string splitTableFile(FileForm form)
{
    std::string text;
    for (const char* section : {"AI", "ALARM"}) {
        text += form == FileForm::kYaml ? std::string(section) + ":\n"
                                        : "[" + std::string(section) + "]\n";
        for (auto row = kSplitRows.rbegin(); row != kSplitRows.rend(); ++row) {
            text += form == FileForm::kYaml
                        ? "  " + std::string(row->key) + ": '" + row->value + "'\n"
                        : std::string(row->key) + "=" + row->value + "\n";
        }
    }
    return text;
}

class SignalMapSplit : public SignalMapFileTest, public ::testing::WithParamInterface<FileForm> {};

TEST_P(SignalMapSplit, SplitsEveryValueAtItsFirstComma)
{
    const FileForm form = GetParam();
    const std::string path = form == FileForm::kYaml ? "ini/5156.yaml" : "ini/5156.ini";
    dir_.write(path, splitTableFile(form));

    const InitSettingRun run = initSetting();

    ASSERT_FALSE(run.error);
    AiSignalMap ai;
    AlarmSignalIdMap alarms;
    std::vector<std::string> lines = {"parse ini/yaml filename:./" + path};
    for (auto row = kSplitRows.rbegin(); row != kSplitRows.rend(); ++row) {
        ai[row->key] = {row->id, row->name};
        alarms[row->key] = row->id;
        if (form == FileForm::kIni) {  // only the INI form logs its ALARM entries, in file order
            lines.push_back(std::string("alarmSignalIdMap_ ") + row->key + " : " + row->id);
        }
    }
    lines.push_back("AI 5156");
    for (const SplitRow& row : kSplitRows) {  // the listing is in key order
        lines.push_back(std::string("first:") + row.key + " second:" + row.id +
                        " name:" + row.name);
    }
    EXPECT_EQ(aiSignals(), ai);
    EXPECT_EQ(alarmSignals(), alarms);
    EXPECT_THAT(run.lines, ElementsAreArray(lines));
    EXPECT_THAT(host_.names(), ElementsAre("InitSetting"));
}

INSTANTIATE_TEST_SUITE_P(Forms, SignalMapSplit, ::testing::Values(FileForm::kYaml, FileForm::kIni),
                         [](const auto& tested) {
                             return std::string(tested.param == FileForm::kYaml ? "Yaml" : "Ini");
                         });

TEST_F(SignalMapFileTest, YamlScalarsAreReadAsTheirText)
{
    dir_.write("ini/5156.yaml",
               "AI:\n  n1: 42\n  n2:\n  n3: ~\n  n4: 1.50\n  n5: true\n"
               "ALARM:\n  n1: 42\n  n2:\n");

    ASSERT_FALSE(initSetting().error);

    EXPECT_EQ(aiSignals(), (AiSignalMap{{"n1", {"42", "42"}},
                                        {"n2", {"null", "null"}},
                                        {"n3", {"null", "null"}},
                                        {"n4", {"1.50", "1.50"}},
                                        {"n5", {"true", "true"}}}));
    EXPECT_EQ(alarmSignals(), (AlarmSignalIdMap{{"n1", "42"}, {"n2", "null"}}));
}

TEST_F(SignalMapFileTest, YamlSectionNamesAreCaseSensitive)
{
    dir_.write("ini/5156.yaml", "ai:\n  k: A,a\nAlarm:\n  d: X\nOTHER:\n  k: B,b\n");

    const InitSettingRun run = initSetting();

    ASSERT_FALSE(run.error);
    EXPECT_THAT(run.lines, ElementsAre("parse ini/yaml filename:./ini/5156.yaml", "AI 5156"));
    EXPECT_THAT(aiSignals(), IsEmpty());
    EXPECT_THAT(alarmSignals(), IsEmpty());
}

TEST_F(SignalMapFileTest, SecondFileLeavesTheFirstFilesOtherEntries)
{
    dir_.write("ini/5156.yaml", "AI:\n  k1: A,a\n  k2: B,b\nALARM:\n  d1: X\n");
    ASSERT_FALSE(initSetting().error);
    dir_.remove("ini/5156.yaml");
    dir_.write("ini/M1.ini", "[AI]\nk3=D,d\nk2=C,c\n[ALARM]\nd2=Y\n");

    const InitSettingRun run = initSetting();

    ASSERT_FALSE(run.error);
    EXPECT_EQ(aiSignals(),
              (AiSignalMap{{"k1", {"A", "a"}}, {"k2", {"C", "c"}}, {"k3", {"D", "d"}}}));
    EXPECT_EQ(alarmSignals(), (AlarmSignalIdMap{{"d1", "X"}, {"d2", "Y"}}));
    EXPECT_THAT(run.lines,
                ElementsAre("parse ini/yaml filename:./ini/M1.ini", "alarmSignalIdMap_ d2 : Y",
                            "AI 5156", "first:k1 second:A name:a", "first:k2 second:C name:c",
                            "first:k3 second:D name:d"));
}

// ---- Reader errors leave InitSetting ----

// What stands at the chosen path.
enum class FileKind {
    kText,       // a regular file with the case's text
    kDirectory,  // a directory of that name
    kFifo,       // a FIFO no one writes to: opening it to read would wait for a writer
    // A character device. /dev/null stands for the kind: a device read without end, such as
    // /dev/zero, would exhaust memory if the reader ever took one again.
    kDevice,
    kOversized,  // a regular file one byte over the size bound (sparse: all zero bytes)
};

struct ReaderErrorCase : testsupport::NamedCase {
    std::string path;
    FileKind kind;
    const char* text;  // for kText
    bool (*raisedRightError)(const std::exception_ptr&);
    AiSignalMap storedBeforeError;
};

// Opens the FIFO's writing end and closes it again if the test is still running after a few
// seconds: a reader wrongly waiting in open() then reads an empty file and returns, so a
// regression fails the test instead of hanging it.
class FifoRelease {
public:
    explicit FifoRelease(std::string path) : path_(std::move(path)), thread_([this] { watch(); }) {}
    ~FifoRelease()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    bool released() const { return released_; }

private:
    void watch()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (changed_.wait_for(lock, std::chrono::seconds(10), [this] { return done_; })) {
            return;
        }
        // Fails with ENXIO until the reader has the FIFO open; done_ ends the loop otherwise.
        while (!done_) {
            const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                ::close(fd);
                released_ = true;
                return;
            }
            changed_.wait_for(lock, std::chrono::milliseconds(10));
        }
    }

    std::string path_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false;
    std::atomic<bool> released_{false};
    std::thread thread_;
};

class SignalMapReaderError : public SignalMapFileTest,
                             public ::testing::WithParamInterface<ReaderErrorCase> {
protected:
    void make(const ReaderErrorCase& c)
    {
        switch (c.kind) {
            case FileKind::kText:
                dir_.write(c.path, c.text);
                break;
            case FileKind::kDirectory:
                dir_.makeDirectory(c.path);
                break;
            case FileKind::kFifo:
                dir_.makeDirectory("ini");
                ASSERT_EQ(::mkfifo(c.path.c_str(), 0600), 0);
                break;
            case FileKind::kDevice:
                dir_.makeDirectory("ini");
                std::filesystem::create_symlink("/dev/null", c.path);
                break;
            case FileKind::kOversized:
                dir_.write(c.path, "");
                std::filesystem::resize_file(c.path, kMaxSignalMapFileBytes + 1);
                break;
        }
    }
};

TEST_P(SignalMapReaderError, EscapesBeforeTheListingAndTheHost)
{
    const ReaderErrorCase& c = GetParam();
    make(c);

    InitSettingRun run;
    {
        FifoRelease release(c.path);
        run = initSetting();
        EXPECT_FALSE(release.released()) << "InitSetting waited for a writer of the FIFO";
    }

    EXPECT_TRUE(c.raisedRightError(run.error));
    EXPECT_THAT(run.lines, ElementsAre("parse ini/yaml filename:./" + c.path));
    EXPECT_EQ(aiSignals(), c.storedBeforeError);
    EXPECT_THAT(host_.names(), IsEmpty());
}

using boost::property_tree::ini_parser_error;
using boost::property_tree::ptree_bad_path;

// The INI reader's failure for a file it cannot open.
bool raisedIniCannotOpen(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ini_parser_error& e) {
        return e.message() == "cannot open file" && e.filename() == "./ini/5156.ini";
    } catch (...) {
        return false;
    }
}

// The INI reader's failure for a file over the size bound, saying so.
bool raisedIniTooLarge(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ini_parser_error& e) {
        return e.message() == "larger than " + std::to_string(kMaxSignalMapFileBytes) +
                                  " bytes, the most a signal-map file may hold" &&
               e.filename() == "./ini/5156.ini";
    } catch (...) {
        return false;
    }
}

// The INI reader's failure for a file of too many lines, at the first line past the bound.
bool raisedIniPastTheLineBound(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ini_parser_error& e) {
        return e.message() == "more than 16384 lines, the most a signal-map file may hold" &&
               e.filename() == "./ini/5156.ini" && e.line() == kMaxSignalMapIniLines + 1;
    } catch (...) {
        return false;
    }
}

// A YAML::ParserException whose message names the file and the limit passed.
template <const char* kLimit>
bool raisedYamlLimit(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const YAML::ParserException& e) {
        const std::string message = e.what();
        return message.find("./ini/5156.yaml: ") != std::string::npos &&
               message.find(kLimit) != std::string::npos;
    } catch (...) {
        return false;
    }
}

constexpr char kSizeLimit[] = "larger than 524288 bytes, the most a signal-map file may hold";
constexpr char kNestingLimit[] =
    "nested deeper than 32 levels, the most a signal-map file may nest";
constexpr char kEntryTextLimit[] = "its entries hold more than 1048576 bytes of text";

// Sequences nested depth deep inside the AI mapping.
std::string aiNestedSequences(int depth)
{
    return "AI:\n  k: " + std::string(depth, '[') + std::string(depth, ']') + "\n";
}

// An anchor of a few KiB, then an AI entry per alias of it: each entry stores the anchor's
// whole text again, twice (as id and as name).
constexpr std::size_t kAnchorBytes = 8000;
std::string aliasesOfALongName()
{
    std::string text = "x: &n " + std::string(kAnchorBytes, 'n') + "\nAI:\n";
    for (int i = 0; i < 100; ++i) {
        text += "  k" + std::to_string(i) + ": *n\n";
    }
    return text;
}

// A flow mapping of count null entries: two nodes each.
std::string aiNullEntries(std::size_t count)
{
    return "AI: {" + std::string(count - 1, ',') + "}\n";
}

// count INI lines, the first two the sections.
std::string iniLines(std::size_t count)
{
    std::string text = "[ALARM]\nd=X\n[AI]\n";
    for (std::size_t n = 3; n < count; ++n) {
        text += "k" + std::to_string(n) + "=\n";
    }
    return text;
}

constexpr char kLookaheadLimit[] =
    "more than 32768 bytes after this node before the next one, the most a signal-map file may "
    "make the reader hold (a text that long, or flow collections left open without commas)";
// Anchors and tags, each a token yaml-cpp's scanner holds while the sequence is open.
const std::string kTokensInAnOpenFlow = "AI: [" + [] {
    std::string tokens;
    for (int i = 0; i < 8000; ++i) {
        tokens += "&a !b ";
    }
    return tokens;
}();
constexpr char kNodeLimit[] = "more than 32768 nodes, the most a signal-map file may hold";
const std::string kAiNullEntriesPastTheNodeBound = aiNullEntries(kMaxSignalMapYamlNodes / 2);
const std::string kIniLinesPastTheLineBound = iniLines(kMaxSignalMapIniLines + 1);

const std::string kAiNestedAtTheLimit = aiNestedSequences(kMaxSignalMapNesting - 2);
const std::string kAiNestedPastTheLimit = aiNestedSequences(kMaxSignalMapNesting - 1);
const std::string kUnclosedBrackets(1000, '[');

INSTANTIATE_TEST_SUITE_P(
    Errors, SignalMapReaderError,
    ::testing::Values(
        ReaderErrorCase{"YamlSyntax",
                        "ini/5156.yaml",
                        FileKind::kText,
                        "AI:\n  k1: A,a\n  k2: [open\n",
                        raised<YAML::ParserException>,
                        {}},
        ReaderErrorCase{"YamlScalarTopLevel",
                        "ini/5156.yaml",
                        FileKind::kText,
                        "just text\n",
                        raised<YAML::BadSubscript>,
                        {}},
        ReaderErrorCase{"YamlValueNotScalar",
                        "ini/5156.yaml",
                        FileKind::kText,
                        "AI:\n  k1: A,a\n  k2: [x, y]\n  k3: C,c\n",
                        raised<YAML::BadConversion>,
                        {{"k1", {"A", "a"}}}},
        ReaderErrorCase{"IniMalformedLine",
                        "ini/5156.ini",
                        FileKind::kText,
                        "[AI]\nk1=A,a\nno equals sign\n",
                        raised<ini_parser_error>,
                        {}},
        ReaderErrorCase{"IniDuplicateKey",
                        "ini/5156.ini",
                        FileKind::kText,
                        "[AI]\nk1=A\nk1=B\n[ALARM]\nd=X\n",
                        raised<ini_parser_error>,
                        {}},
        ReaderErrorCase{"IniSectionNamesAreCaseSensitive",
                        "ini/5156.ini",
                        FileKind::kText,
                        "[ai]\nk1=A,a\n[ALARM]\nd=X\n",
                        raised<ptree_bad_path>,
                        {}},
        ReaderErrorCase{"IniMissingAlarmAfterAiStored",
                        "ini/5156.ini",
                        FileKind::kText,
                        "[AI]\nk1=A,a\nk2=B\n",
                        raised<ptree_bad_path>,
                        {{"k1", {"A", "a"}}, {"k2", {"B", "B"}}}},
        // The INI reader drops a section without entries, so an empty [ALARM] is a missing one.
        ReaderErrorCase{"IniEmptyAlarmCountsAsMissing",
                        "ini/5156.ini",
                        FileKind::kText,
                        "[AI]\nk1=A,a\n[ALARM]\n",
                        raised<ptree_bad_path>,
                        {{"k1", {"A", "a"}}}},
        // Anything but a regular file fails at once, as a file that cannot be opened.
        ReaderErrorCase{"YamlDirectory",
                        "ini/5156.yaml",
                        FileKind::kDirectory,
                        nullptr,
                        raised<YAML::BadFile>,
                        {}},
        ReaderErrorCase{
            "YamlFifo", "ini/5156.yaml", FileKind::kFifo, nullptr, raised<YAML::BadFile>, {}},
        ReaderErrorCase{
            "YamlDevice", "ini/5156.yaml", FileKind::kDevice, nullptr, raised<YAML::BadFile>, {}},
        // Over the size or nesting bound: refused before yaml-cpp builds anything, saying
        // which bound; an entry past the bound of stored text before it is stored.
        ReaderErrorCase{"YamlOversized",
                        "ini/5156.yaml",
                        FileKind::kOversized,
                        nullptr,
                        raisedYamlLimit<kSizeLimit>,
                        {}},
        // The top-level mapping, AI's mapping and 31 sequences: 33 levels.
        ReaderErrorCase{"YamlNestedPastTheLimit",
                        "ini/5156.yaml",
                        FileKind::kText,
                        kAiNestedPastTheLimit.c_str(),
                        raisedYamlLimit<kNestingLimit>,
                        {}},
        // The top-level mapping, "AI", its mapping, and two nodes an entry.
        ReaderErrorCase{"YamlPastTheNodeBound",
                        "ini/5156.yaml",
                        FileKind::kText,
                        kAiNullEntriesPastTheNodeBound.c_str(),
                        raisedYamlLimit<kNodeLimit>,
                        {}},
        ReaderErrorCase{"YamlTokensInAnOpenFlow",
                        "ini/5156.yaml",
                        FileKind::kText,
                        kTokensInAnOpenFlow.c_str(),
                        raisedYamlLimit<kLookaheadLimit>,
                        {}},
        ReaderErrorCase{"YamlUnclosedBrackets",
                        "ini/5156.yaml",
                        FileKind::kText,
                        kUnclosedBrackets.c_str(),
                        raisedYamlLimit<kNestingLimit>,
                        {}},
        // 32 levels are read: the entry's value is a sequence, which the reader refuses.
        ReaderErrorCase{"YamlNestedAtTheLimit",
                        "ini/5156.yaml",
                        FileKind::kText,
                        kAiNestedAtTheLimit.c_str(),
                        raised<YAML::BadConversion>,
                        {}},

        ReaderErrorCase{
            "IniDirectory", "ini/5156.ini", FileKind::kDirectory, nullptr, raisedIniCannotOpen, {}},
        ReaderErrorCase{
            "IniFifo", "ini/5156.ini", FileKind::kFifo, nullptr, raisedIniCannotOpen, {}},
        ReaderErrorCase{
            "IniDevice", "ini/5156.ini", FileKind::kDevice, nullptr, raisedIniCannotOpen, {}},
        ReaderErrorCase{
            "IniOversized", "ini/5156.ini", FileKind::kOversized, nullptr, raisedIniTooLarge, {}},
        ReaderErrorCase{"IniPastTheLineBound",
                        "ini/5156.ini",
                        FileKind::kText,
                        kIniLinesPastTheLineBound.c_str(),
                        raisedIniPastTheLineBound,
                        {}}),
    testsupport::CaseName());

// Aliases do not multiply a small file in the maps: the entry that would pass the bound of
// stored text is refused at its key, the entries before it stay.
TEST_F(SignalMapFileTest, AliasesStopAtTheBoundOfStoredText)
{
    const std::string text = aliasesOfALongName();
    ASSERT_LE(text.size(), kMaxSignalMapFileBytes);
    dir_.write("ini/5156.yaml", text);

    const InitSettingRun run = initSetting();

    EXPECT_TRUE(raisedYamlLimit<kEntryTextLimit>(run.error));
    // Each entry stores its key and the anchor's text twice, as id and as name.
    std::size_t stored = 0;
    std::size_t entries = 0;
    while (stored + ("k" + std::to_string(entries)).size() + 2 * kAnchorBytes <=
           kMaxSignalMapEntryTextBytes) {
        stored += ("k" + std::to_string(entries++)).size() + 2 * kAnchorBytes;
    }
    EXPECT_EQ(aiSignals().size(), entries);
    EXPECT_THAT(host_.names(), IsEmpty());
}

// The largest files the node and line bounds let through are read whole.
TEST_F(SignalMapFileTest, FilesAtTheNodeAndLineBoundsAreRead)
{
    dir_.write("ini/5156.yaml", aiNullEntries((kMaxSignalMapYamlNodes - 3) / 2));
    EXPECT_FALSE(initSetting().error);
    EXPECT_EQ(aiSignals().size(), 1u) << "every null key is the same key";
    // Entries of real length filling the file.
    std::string text = "AI:\n";
    std::size_t entries = 0;
    for (; text.size() < kMaxSignalMapFileBytes - 100; ++entries) {
        text += "  k" + std::to_string(entries) + ": SIG00000001,Cabinet temperature\n";
    }
    aiSignals().clear();
    dir_.write("ini/5156.yaml", text);
    EXPECT_FALSE(initSetting().error);
    EXPECT_EQ(aiSignals().size(), entries);
    dir_.remove("ini/5156.yaml");
    aiSignals().clear();
    dir_.write("ini/5156.ini", iniLines(kMaxSignalMapIniLines));
    EXPECT_FALSE(initSetting().error);
    EXPECT_EQ(aiSignals().size(), kMaxSignalMapIniLines - 3);
}

TEST_F(SignalMapFileTest, FileOfExactlyTheSizeBoundIsRead)
{
    std::string text = "[AI]\nk1=A,a\n[ALARM]\nd=X\n;";
    text.append(kMaxSignalMapFileBytes - text.size() - 1, ' ').append("\n");
    ASSERT_EQ(text.size(), kMaxSignalMapFileBytes);
    dir_.write("ini/5156.ini", text);

    const InitSettingRun run = initSetting();

    ASSERT_FALSE(run.error);
    EXPECT_EQ(aiSignals(), (AiSignalMap{{"k1", {"A", "a"}}}));
    EXPECT_THAT(host_.names(), ElementsAre("InitSetting"));
}

}  // namespace
