// A million rounds in each working mode, with readings that change every round and rule values
// the host collects between rounds: once warmed up, the process's resident memory must stay
// where it was. A unit runs for years; a few bytes kept per round would fill it. Not part of
// `make test`: `make soak` runs it.

#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/discarded_stdout.h"
#include "tests/support/init_setting_run.h"
#include "tests/support/json_readings.h"
#include "tests/support/loaded_plugin.h"
#include "tests/support/rounds_site.h"
#include "tests/support/scratch_working_dir.h"
#include "tests/support/test_cases.h"

namespace {

constexpr long kRounds = 1000000;
constexpr long kWarmUpRounds = 10000;
// Far below one byte per round, far above what the allocator's own bookkeeping moves.
constexpr long kMaxGrowthBytes = 512 * 1024;

long ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long sizePages = 0;
    long residentPages = 0;
    if (!(statm >> sizePages >> residentPages)) {
        throw std::runtime_error("cannot read /proc/self/statm");
    }
    return residentPages * sysconf(_SC_PAGESIZE);
}

struct SoakCase : testsupport::NamedCase {
    std::string settings;
};

class RoundSoak : public ::testing::TestWithParam<SoakCase> {
protected:
    RoundSoak()
    {
        dir_.write("ini/5156.yaml", testsupport::site::kSignalMapFile);
        device_->dataId_ = 5156;
        testsupport::site::PresetReportSettings(device_->aoSettings_);
        device_->InitSetting(testsupport::parseJson(GetParam().settings));
    }

    void CompleteRounds(long from, long to)
    {
        for (long round = from; round < to; ++round) {
            testsupport::site::WriteReadings(readings_, round);
            device_->ruleValues_.push_back(rule_value{"rule", static_cast<float>(round)});
            device_->RoundDone();
        }
    }

    testsupport::ScratchWorkingDir dir_;
    testsupport::DiscardedStdout quiet_;  // one log line per round
    testsupport::DevicePtr device_ = testsupport::makeDevice();
    Json::Value& readings_ = testsupport::readingsOf(*device_);
};

TEST_P(RoundSoak, MemoryStaysFlatAfterWarmUp)
{
    CompleteRounds(0, kWarmUpRounds);
    const long warm = ResidentBytes();
    CompleteRounds(kWarmUpRounds, kRounds);
    const long end = ResidentBytes();

    EXPECT_LE(end - warm, kMaxGrowthBytes) << "resident " << warm << " bytes after warm-up, " << end
                                           << " after " << kRounds << " rounds";
    EXPECT_TRUE(device_->ruleValues_.empty());
}

INSTANTIATE_TEST_SUITE_P(
    WorkingModes, RoundSoak,
    ::testing::Values(SoakCase{"SignalMap", R"({"appSetting": {"b_mode": 1}})"},
                      SoakCase{"IdentityPass", R"({"appSetting": {"b_mode": 3}})"},
                      SoakCase{"ThresholdLevels", testsupport::site::kLevelSettings},
                      SoakCase{"NoEvaluation", R"({"appSetting": {"b_mode": 0}})"}),
    testsupport::CaseName());

}  // namespace
