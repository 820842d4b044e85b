// The setting entry of devices of the loaded plug-in: the working mode from "appSetting", the
// host's InitSetting called last, errors that leave it, and applying settings while another
// thread holds the data lock as round completion does.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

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
using testsupport::parseJson;
using testsupport::raised;

namespace {

// A device whose mode before the call is 9 (no mode step runs) and whose host answers
// InitSetting with a result of its own, so the pass-through shows.
class SettingEntryTest : public ::testing::Test {
protected:
    SettingEntryTest() : device_(testsupport::makeDevice())
    {
        device_->dataId_ = 4000000000u;  // above the signed range: printed unsigned
        DeviceProbe::mode(*device_) = 9;
        standin::hostResults().initSetting = 42;
    }
    // The 42 sits in state that the whole test program shares, so the defaults are put back here.
    // Without this, tests that run later in the same process would still get 42 as the host's
    // result.
    ~SettingEntryTest() override { standin::hostResults() = standin::HostResults(); }

    testsupport::DevicePtr device_;
    standin::HostRecorder host_;
};

// `mode` is the value expected afterwards and `logged` says whether a line is printed for it. The
// two go together: a case that expects 9, the fixture's starting value, expects no line, because
// the setting was not taken.
struct ModeCase : testsupport::NamedCase {
    std::string settings;
    int mode;
    bool logged;
};

class WorkingMode : public SettingEntryTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(WorkingMode, IsReadWithAtoiOrLeftAsItWas)
{
    const ModeCase& c = GetParam();

    const InitSettingRun run = testsupport::runInitSetting(*device_, parseJson(c.settings));

    ASSERT_FALSE(run.error);
    EXPECT_EQ(DeviceProbe::mode(*device_), c.mode);
    // With `logged` false the list stays empty, and matching against an empty list demands that
    // nothing was printed. For mode 5 the one line is "InitSetting 4000000000 b_mode_:5"; a data
    // id printed as a signed int would come out negative and fail.
    std::vector<std::string> lines;
    if (c.logged) {
        lines.push_back("InitSetting 4000000000 b_mode_:" + std::to_string(c.mode));
    }
    EXPECT_THAT(run.lines, ElementsAreArray(lines));
    EXPECT_EQ(DeviceProbe::data(*device_).dataId, 4000000000u);
    EXPECT_EQ(run.result, 42);
    EXPECT_THAT(host_.names(), ElementsAre("InitSetting"));
}

// The value is turned into text and read with atoi: "5x" gives 5, " -7" gives -7, and "x5" or true
// gives 0 because no digit leads. An expected 0 with a log line means a zero was written, which
// differs from the untouched 9 of the cases below it.
INSTANTIATE_TEST_SUITE_P(
    Cases, WorkingMode,
    ::testing::Values(
        ModeCase{"Text", R"({"appSetting": {"b_mode": "5"}})", 5, true},
        ModeCase{"Number", R"({"appSetting": {"b_mode": 5}})", 5, true},
        ModeCase{"RealNumber", R"({"appSetting": {"b_mode": 5.0}})", 5, true},
        ModeCase{"TextWithTrailingLetters", R"({"appSetting": {"b_mode": "5x"}})", 5, true},
        ModeCase{"LeadingBlanksAndSign", R"({"appSetting": {"b_mode": " -7"}})", -7, true},
        ModeCase{"TextStartingWithALetter", R"({"appSetting": {"b_mode": "x5"}})", 0, true},
        ModeCase{"Boolean", R"({"appSetting": {"b_mode": true}})", 0, true},
        ModeCase{"NoAppSetting", R"({"b_mode": 5})", 9, false},
        ModeCase{"NullSettings", "null", 9, false},
        ModeCase{"AppSettingText", R"({"appSetting": "b_mode"})", 9, false},
        ModeCase{"AppSettingArray", R"({"appSetting": [{"b_mode": 5}]})", 9, false},
        ModeCase{"ModeNull", R"({"appSetting": {"b_mode": null}})", 9, false},
        ModeCase{"ModeAbsent", R"({"appSetting": {"mode": 5}})", 9, false}),
    testsupport::CaseName());

TEST_F(SettingEntryTest, ModeStaysForLaterSettingsThatGiveNone)
{
    ASSERT_FALSE(
        testsupport::runInitSetting(*device_, parseJson(R"({"appSetting": {"b_mode": 3}})")).error);
    const InitSettingRun run = testsupport::runInitSetting(*device_, parseJson("{}"));

    EXPECT_EQ(DeviceProbe::mode(*device_), 3);
    EXPECT_THAT(run.lines, ElementsAre("here 1"));  // the identity pass ran again
}

TEST_F(SettingEntryTest, JsonErrorsEscapeBeforeTheHostIsCalled)
{
    // One device takes all four settings in turn, so the checks after the loop cover the whole
    // series: the mode is still 9 and the host was not called for a single one. Null settings are
    // not in this list because they raise nothing, as the NullSettings case shows.
    for (const char* settings :
         {R"([{"appSetting": {"b_mode": 5}}])", R"("text")", R"({"appSetting": {"b_mode": [5]}})",
          R"({"appSetting": {"b_mode": {"v": 5}}})"}) {
        const InitSettingRun run = testsupport::runInitSetting(*device_, parseJson(settings));
        EXPECT_TRUE(raised<Json::LogicError>(run.error)) << settings;
        EXPECT_THAT(run.lines, IsEmpty()) << settings;
    }
    EXPECT_EQ(DeviceProbe::mode(*device_), 9);
    EXPECT_THAT(host_.names(), IsEmpty());
}

// ---- Settings applied while the data lock is held ----

// Tells when the host's InitSetting is reached, and whether the data lock was free then.
class HostInitSettingWatch : public standin::HostObserver {
public:
    explicit HostInitSettingWatch(std::mutex& dataMutex) : dataMutex_(dataMutex)
    {
        standin::setHostObserver(this);
    }
    // The registered observer is a plain pointer to this object, so it has to be withdrawn before
    // the object goes away.
    ~HostInitSettingWatch() override { standin::setHostObserver(nullptr); }

    void onHostCall(const standin::HostCall& call) override
    {
        if (call.name != "InitSetting") {
            return;
        }
        // Asked from another thread: this one may not try a lock it might hold itself.
        const bool lockFree = std::async(std::launch::async, [this] {
                                  // The host call waits in get() until this probe has answered, so
                                  // the answer describes the lock at the moment of the call. A
                                  // lock that was obtained is given back at once, or the device
                                  // would block on it later.
                                  if (!dataMutex_.try_lock()) {
                                      return false;
                                  }
                                  dataMutex_.unlock();
                                  return true;
                              }).get();
        std::lock_guard<std::mutex> lock(mutex_);
        reached_ = true;
        lockFreeAtHostCall_ = lockFree;
        reachedSignal_.notify_all();
    }

    bool waitReached(std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate makes the order irrelevant: if the host was reached before this wait
        // began, it returns true at once. After a timeout it returns the current value of
        // `reached_`, which is false if the call has not come.
        return reachedSignal_.wait_for(lock, timeout, [this] { return reached_; });
    }
    bool lockFreeAtHostCall()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return lockFreeAtHostCall_;
    }

private:
    std::mutex& dataMutex_;
    std::mutex mutex_;
    std::condition_variable reachedSignal_;
    bool reached_ = false;
    bool lockFreeAtHostCall_ = false;
};

// `applied` looks for one entry that only these settings put into the device. The test asks it
// twice: it must be false while the lock is held and true after the setter has finished.
struct LockedCase : testsupport::NamedCase {
    std::string settings;
    std::function<bool(korva_f&)> applied;
};

class SettingsUnderTheDataLock : public ::testing::TestWithParam<LockedCase> {};

TEST_P(SettingsUnderTheDataLock, WaitForTheLockAndReleaseItBeforeTheHost)
{
    const LockedCase& c = GetParam();
    testsupport::ScratchWorkingDir dir;
    dir.write("ini/5156.yaml", "AI:\n  k: A,a\n");
    auto device = testsupport::makeDevice();
    device->dataId_ = 5156;
    std::mutex& dataMutex = DeviceProbe::dataMutex(*device);
    HostInitSettingWatch watch(dataMutex);
    testsupport::StdoutCapture quiet;

    // The lock must be taken before the setter thread starts; otherwise the settings could be
    // stored before the round is seen to be in progress.
    std::unique_lock<std::mutex> roundInProgress(dataMutex);
    std::thread setter([&] { device->InitSetting(parseJson(c.settings)); });
    // Settings that went past the held lock would be stored, or reach the host's InitSetting,
    // meanwhile. (Only faulty settings code would race with this read.)
    const bool reachedWhileHeld = watch.waitReached(std::chrono::milliseconds(100));
    const bool appliedWhileHeld = c.applied(*device);
    roundInProgress.unlock();
    const bool reached = watch.waitReached(std::chrono::seconds(10));
    // The results are kept in variables and checked only after the join. By then InitSetting has
    // returned, so the last `applied` reads the maps with no other thread writing them.
    setter.join();

    EXPECT_FALSE(reachedWhileHeld);
    EXPECT_FALSE(appliedWhileHeld);
    EXPECT_TRUE(reached);
    EXPECT_TRUE(watch.lockFreeAtHostCall());
    EXPECT_TRUE(c.applied(*device));
}

// One case for each mode that loads something, since each fills a different map: mode 1 the AI
// entries from ini/5156.yaml, mode 3 the NM alarm ids, mode 5 the Up thresholds. A pass that
// stored its entries without the lock would fail its own case only.
INSTANTIATE_TEST_SUITE_P(
    Modes, SettingsUnderTheDataLock,
    ::testing::Values(
        LockedCase{"SignalMapFile", R"({"appSetting": {"b_mode": 1}})",
                   [](korva_f& d) { return DeviceProbe::aiSignals(d).count("k") == 1; }},
        LockedCase{"IdentityPass",
                   R"({"appSetting": {"b_mode": 3}, "thresholdSetting": {"t1": {"ID": 1}}})",
                   [](korva_f& d) { return DeviceProbe::nmAlarmIds(d).count("t1") == 1; }},
        LockedCase{"LevelPass",
                   R"({"appSetting": {"b_mode": 5}, "thresholdSetting": {"t1": {
                       "SignalName": "s", "ID": "A", "UpValue": 1, "UpReconverValue": 1,
                       "UpAlarmLevel": 1}}})",
                   [](korva_f& d) { return DeviceProbe::upThresholds(d).count("s") == 1; }}),
    testsupport::CaseName());

}  // namespace
