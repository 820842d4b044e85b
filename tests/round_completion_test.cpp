// The end of a polling round: what is stamped, published, checked and saved, in which order.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <boost/date_time/posix_time/posix_time.hpp>

#include "host/standin/host_call.h"
#include "host/standin/host_recorder.h"
#include "tests/support/device_probe.h"
#include "tests/support/loaded_plugin.h"
#include "tests/support/stdout_capture.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Each test starts from a new device, runs RoundDone or LoadFromCache on it and compares three
// views of the result: the device's own fields, the host calls the recorder took down, and the
// lines printed. The device is declared first, so it is built before recording and capturing start
// and is destroyed after both have ended.
class RoundCompletion : public ::testing::Test {
protected:
    // hostResults is shared by the whole process; without the reset, a batchCheck set by one test
    // would decide the alarm flag in the next.
    void TearDown() override { standin::hostResults() = standin::HostResults(); }

    std::string blockHex() const
    {
        // The bytes are taken as they lie in memory, so numbers show low byte first: id 7 reads
        // 07000000. The whole block is 11 bytes, 22 hex digits.
        const auto& block = DeviceProbe::data(*device);
        return standin::hexText(reinterpret_cast<const unsigned char*>(&block), sizeof block);
    }

    testsupport::DevicePtr device = testsupport::makeDevice();
    standin::HostRecorder recorder;
    testsupport::StdoutCapture log;
};

// The block's time bytes as the host's packed time of the given instant.
std::string packedTimeHex(const boost::posix_time::ptime& t)
{
    // The year takes two bytes and the other five fields one each, seven in all. 2001-02-03
    // 04:05:06 gives d1070203040506, since 2001 is 0x07d1.
    ttime packed{};
    packed.year = static_cast<std::uint16_t>(t.date().year());
    packed.month = static_cast<std::uint8_t>(t.date().month().as_number());
    packed.day = static_cast<std::uint8_t>(t.date().day());
    packed.hour = static_cast<std::uint8_t>(t.time_of_day().hours());
    packed.minute = static_cast<std::uint8_t>(t.time_of_day().minutes());
    packed.second = static_cast<std::uint8_t>(t.time_of_day().seconds());
    return standin::hexText(reinterpret_cast<const unsigned char*>(&packed), sizeof packed);
}

}  // namespace

TEST_F(RoundCompletion, HostCallsComeInTheirFixedOrder)
{
    device->RoundDone();
    // ElementsAre takes no extra or missing call, so the batch check must run, and run before the
    // save, even with no rule values.
    EXPECT_THAT(recorder.names(), ElementsAre("get_ttime", "SendSP", "Reset",
                                              "DoBatchCheckThreshold", "SaveDeviceHistory"));
    EXPECT_THAT(log.lines(), ElementsAre("rvSize is 0"));
}

TEST_F(RoundCompletion, StampsPublishesAndSavesTheSameBlock)
{
    // Four different bytes make the byte order visible: the block must start with 04030201.
    device->dataId_ = 0x01020304;
    // InitSetting carries dataId_ into the data the next round publishes. It also reaches the
    // host, so its call is cleared before the round is recorded.
    device->InitSetting(Json::Value());
    recorder.clear();
    // The clock counts whole seconds, so a round within one second gives three equal times; hence
    // the inclusive bounds.
    const auto before = boost::posix_time::second_clock::local_time();
    device->RoundDone();
    const auto after = boost::posix_time::second_clock::local_time();

    EXPECT_TRUE(device->dataValid_);
    EXPECT_EQ(device->roundMark_, 1);
    const auto stamped = device->lastDataTime_;
    EXPECT_GE(stamped, before);
    EXPECT_LE(stamped, after);

    const std::string block = "04030201" + packedTimeHex(stamped);
    EXPECT_EQ(blockHex(), block);
    EXPECT_THAT(recorder.described("SendSP"),
                ElementsAre("SendSP(5156, \"" + block + "\", 11, false)"));
    EXPECT_THAT(recorder.described("SaveDeviceHistory"),
                ElementsAre("SaveDeviceHistory(\"" + block + "\", 11)"));
    // The ISO text has a T at index 10, between date and time; the host's text has a blank there.
    EXPECT_THAT(recorder.described("get_ttime"),
                ElementsAre("get_ttime(\"" +
                            boost::posix_time::to_iso_extended_string(stamped).replace(10, 1, " ") +
                            "\")"));
}

// The addresses the block was published and saved from, in the order of the calls.
std::vector<const unsigned char*> handedBlocks(const standin::HostRecorder& recorder)
{
    std::vector<const unsigned char*> blocks;
    for (const standin::HostCall& call : recorder.calls()) {
        if (call.name == "SendSP" || call.name == "SaveDeviceHistory") {
            // Only the address is kept, so the caller can see whether later calls change the bytes
            // behind it.
            blocks.push_back(call.block);
        }
    }
    return blocks;
}

TEST_F(RoundCompletion, HostMayKeepTheBlockItIsHandedUntilTheNextRound)
{
    device->dataId_ = 7;
    device->InitSetting(Json::Value());
    recorder.clear();
    device->RoundDone();
    const auto first = handedBlocks(recorder);
    ASSERT_EQ(first.size(), 2u);
    const unsigned char* kept = first[0];
    EXPECT_EQ(first[1], kept) << "published and saved from the same block";
    const std::string published = standin::hexText(kept, sizeof(korva_f_Data_t));
    ASSERT_EQ(published.substr(0, 8), "07000000");

    // The block is part of the device, not a temporary of the round.
    const auto deviceStart = reinterpret_cast<std::uintptr_t>(device.get());
    // As integers the addresses may be ordered; comparing pointers into unrelated objects with <
    // has no specified result.
    const auto blockStart = reinterpret_cast<std::uintptr_t>(kept);
    EXPECT_GE(blockStart, deviceStart);
    EXPECT_LE(blockStart + sizeof(korva_f_Data_t), deviceStart + sizeof(korva_f));

    // New settings and read-outs between rounds leave it as it was published.
    device->dataId_ = 8;
    // The new id 8 must not show in the kept bytes yet: they still begin 07000000 here and turn to
    // 08000000 with the next RoundDone.
    device->InitSetting(Json::Value());
    int outLen = 0;
    char out[64];
    device->DeviceIoControl(801, nullptr, 0, out, sizeof out, outLen);
    EXPECT_EQ(standin::hexText(kept, sizeof(korva_f_Data_t)), published);

    // The next round stamps it anew, in place.
    recorder.clear();
    device->RoundDone();
    const auto second = handedBlocks(recorder);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0], kept);
    EXPECT_EQ(second[1], kept);
    EXPECT_EQ(standin::hexText(kept, sizeof(korva_f_Data_t)).substr(0, 8), "08000000");
}

TEST_F(RoundCompletion, RuleValuesAreCountedCheckedOnceAndEmptied)
{
    device->ruleValues_.resize(2);
    device->RoundDone();
    EXPECT_THAT(log.lines(), ElementsAre("rvSize is 2"));
    EXPECT_THAT(recorder.described("DoBatchCheckThreshold"),
                ElementsAre("DoBatchCheckThreshold(2)"));
    EXPECT_THAT(device->ruleValues_, IsEmpty());

    device->RoundDone();
    // The recorder was not cleared, so both rounds are listed; the 0 shows that the first round's
    // two values were not checked again.
    EXPECT_THAT(recorder.described("DoBatchCheckThreshold"),
                ElementsAre("DoBatchCheckThreshold(2)", "DoBatchCheckThreshold(0)"));
}

TEST_F(RoundCompletion, AlarmFlagIsRecomputedFromTheBatchCheckEveryRound)
{
    device->alarmFlag_ = true;  // left over from an earlier round
    standin::hostResults().batchCheck = false;
    device->RoundDone();
    EXPECT_FALSE(device->alarmFlag_);

    // Both directions are needed: a flag that was only ever set, or only ever cleared, would pass
    // one half.
    standin::hostResults().batchCheck = true;
    device->RoundDone();
    EXPECT_TRUE(device->alarmFlag_);
}

TEST_F(RoundCompletion, ModesWithoutEvaluationStillPublishButLeaveTheJsonDataAlone)
{
    for (int mode : {0, 3, 7}) {
        SCOPED_TRACE(mode);
        DeviceProbe::mode(*device) = mode;
        recorder.clear();
        device->RoundDone();
        EXPECT_THAT(recorder.names(), ElementsAre("get_ttime", "SendSP", "Reset",
                                                  "DoBatchCheckThreshold", "SaveDeviceHistory"));
        EXPECT_TRUE(DeviceProbe::json(*device).isNull()) << "no refresh of the JSON data";
    }
}

TEST_F(RoundCompletion, EvaluatingModesRefreshTheUpdateTime)
{
    for (int mode : {1, 5}) {
        SCOPED_TRACE(mode);
        // A new device for each mode, so that the member written in mode 1 cannot satisfy the
        // check for mode 5.
        auto fresh = testsupport::makeDevice();
        DeviceProbe::mode(*fresh) = mode;
        fresh->RoundDone();
        EXPECT_TRUE(DeviceProbe::json(*fresh).isMember("更新时间"));
        EXPECT_EQ(DeviceProbe::jsonTime(*fresh), fresh->lastDataTime_);
    }
}

TEST_F(RoundCompletion, CacheBlockOfAnyOtherLengthIsRefused)
{
    // Empty, one byte short and one byte over the 11 accepted. The filler 07 is not zero, so a
    // partial copy would show among the block's 22 zeros.
    for (std::size_t length : {0u, 10u, 12u}) {
        SCOPED_TRACE(length);
        EXPECT_EQ(device->LoadFromCache(std::string(length, '\x07')), 0);
    }
    EXPECT_FALSE(device->dataValid_);
    EXPECT_TRUE(device->lastDataTime_.is_not_a_date_time());
    EXPECT_EQ(blockHex(), std::string(22, '0'));
    EXPECT_THAT(recorder.calls(), IsEmpty());
    EXPECT_EQ(log.text(), "");
}

TEST_F(RoundCompletion, CachedBlockKeepsItsDataIdButGetsTheCurrentTime)
{
    // Data id 0x0a0b0c0d, then a time long past: 2001-02-03 04:05:06.
    const std::string cached("\x0d\x0c\x0b\x0a\xd1\x07\x02\x03\x04\x05\x06", 11);
    EXPECT_EQ(device->LoadFromCache(cached), 1);
    EXPECT_TRUE(device->dataValid_);
    // The expected time comes from the device's own stamp, so a block that kept the cached
    // d1070203040506 would fail here; only the first four bytes survive.
    const std::string block = "0d0c0b0a" + packedTimeHex(device->lastDataTime_);
    EXPECT_EQ(blockHex(), block);
    EXPECT_THAT(recorder.described("SendSP"),
                ElementsAre("SendSP(5156, \"" + block + "\", 11, false)"));
    EXPECT_THAT(recorder.described("SaveDeviceHistory"), ::testing::SizeIs(1));
}
