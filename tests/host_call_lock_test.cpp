// Which host calls of a round the device makes while it holds its data lock: only the checks of
// the readings, CheckThreshold and CheckAOReport in working mode 1 and CheckThresholdBool in
// mode 5, which the host must not answer by calling back into the device
// (docs/host-contract.md); the clock, the round's block, its end and the history, never.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/device_probe.h"
#include "tests/support/json_readings.h"
#include "tests/support/loaded_plugin.h"
#include "tests/support/lock_watch_recorder.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/test_cases.h"

namespace {

using State = std::pair<std::string, bool>;  // a host call, and whether the lock was held

struct LockCase : testsupport::NamedCase {
    int mode;
    // Sets up one signal of the mode, with a reading in `readings` that its checks look at.
    std::function<void(korva_f& device, Json::Value& readings)> signal;
    std::vector<State> calls;
};

class HostCallsUnderTheDataLock : public ::testing::TestWithParam<LockCase> {};

TEST_P(HostCallsUnderTheDataLock, AreTheChecksOfTheReadingsOnly)
{
    const LockCase& c = GetParam();
    testsupport::DevicePtr device = testsupport::makeDevice();
    DeviceProbe::mode(*device) = c.mode;
    c.signal(*device, testsupport::readingsOf(*device));
    testsupport::LockWatchRecorder watcher(DeviceProbe::dataMutex(*device));
    {
        testsupport::StdoutCapture quiet;
        device->RoundDone();
    }
    EXPECT_THAT(watcher.lockStates(), ::testing::ElementsAreArray(c.calls));
}

void signalMapSignal(korva_f& device, Json::Value& readings)
{
    DeviceProbe::aiSignals(device)["k"] = {"ABCDEFGHIJ", "X"};
    SMDVDevice::BAOSetting reported;  // any change from its last value, 0
    reported.absEnabled = true;
    device.aoSettings_["ABCDEFGHIJ"] = reported;
    readings["k"] = 3;
}

void levelSignal(korva_f& device, Json::Value& readings)
{
    DeviceProbe::upThresholds(device)["temp1"] = ThresholdEntry("ALM", 30, 28, false, 2);
    DeviceProbe::low2Thresholds(device)["temp1"] = ThresholdEntry("ALM", 5, 7, false, 2);
    readings["temp1"] = 31;
}

INSTANTIATE_TEST_SUITE_P(
    WorkingModes, HostCallsUnderTheDataLock,
    ::testing::Values(
        LockCase{"SignalMap",
                 1,
                 signalMapSignal,
                 {State("get_ttime", false), State("SendSP", false), State("Reset", false),
                  State("CheckThreshold", true), State("CheckAOReport", true),
                  State("DoBatchCheckThreshold", false), State("SaveDeviceHistory", false)}},
        LockCase{"ThresholdLevels",
                 5,
                 levelSignal,
                 {State("get_ttime", false), State("SendSP", false), State("Reset", false),
                  State("CheckThresholdBool", true), State("CheckThresholdBool", true),
                  State("DoBatchCheckThreshold", false), State("SaveDeviceHistory", false)}}),
    testsupport::CaseName());

}  // namespace
