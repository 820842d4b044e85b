// The plug-in as the host sees it: loaded with dlopen, providers, devices and their defaults.

#include <cstring>
#include <memory>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "plugin/korva_f_provider.h"
#include "tests/support/device_probe.h"
#include "tests/support/loaded_plugin.h"
#include "tests/support/stdout_capture.h"

using ::testing::ElementsAre;
using testsupport::makeDevice;
using testsupport::serialProvider;

namespace {

// Takes a snapshot of the device's data block as raw bytes, so a test can check its layout and
// size; later changes to the device do not show in the returned copy.
std::vector<unsigned char> blockBytes(korva_f& device)
{
    const auto& block = DeviceProbe::data(device);
    // Any object may be read through unsigned char, so this view breaks no aliasing rule.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&block);
    return std::vector<unsigned char>(bytes, bytes + sizeof block);
}

}  // namespace

TEST(PluginEntry, EveryCallMakesOneNewProviderOfTheRightKinds)
{
    auto first = testsupport::loadedPlugin().getProviders();
    auto second = testsupport::loadedPlugin().getProviders();
    // The size checks are fatal because the lines below index element 0.
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    // Both providers are still alive here, so different addresses prove two objects; a freed one
    // could have had its address reused.
    EXPECT_NE(first[0].get(), second[0].get());
    EXPECT_NE(dynamic_cast<SMDSPDeviceProvider*>(first[0].get()), nullptr);
    EXPECT_NE(dynamic_cast<korva_fProvider*>(first[0].get()), nullptr);
}

TEST(PluginEntry, CreateMakesDistinctDevicesWithDefaults)
{
    auto provider = serialProvider();
    std::unique_ptr<SMDSPDevice> a(provider->create());
    std::unique_ptr<SMDSPDevice> b(provider->create());
    // Only a is checked here: a null b would make the dynamic_cast below yield null and stop at
    // its ASSERT.
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a.get(), b.get());
    for (SMDSPDevice* device : {a.get(), b.get()}) {
        auto* typed = dynamic_cast<korva_f*>(device);
        ASSERT_NE(typed, nullptr);
        EXPECT_EQ(typed->DeviceType(), "korva_f");
        EXPECT_EQ(DeviceProbe::mode(*typed), 1);
    }
}

TEST(PluginEntry, DevicesOutliveTheirProvider)
{
    auto provider = serialProvider();
    std::unique_ptr<SMDSPDevice> device(provider->create());
    // Locals are destroyed in reverse order, so the device would normally go first; the reset
    // forces the opposite order.
    provider.reset();
    EXPECT_EQ(device->DeviceType(), "korva_f");
    // The length is passed explicitly because a plain literal would end at its first NUL. The 11
    // bytes match the size of the data block.
    EXPECT_EQ(device->LoadFromCache(std::string(11, '\0')), 1);
    EXPECT_TRUE(device->dataValid_);
}

TEST(DeviceDefaults, NewDeviceHasItsPresets)
{
    auto device = makeDevice();
    EXPECT_EQ(device->DeviceType(), "korva_f");
    EXPECT_EQ(device->DataId(), 0u);
    EXPECT_FALSE(device->UseControllerDb());
    EXPECT_EQ(device->baudRate_, 9600);
    EXPECT_TRUE(device->presetFlag_);
    EXPECT_FALSE(device->dataValid_);
    EXPECT_EQ(DeviceProbe::writeStatus(*device), -1);
    EXPECT_EQ(DeviceProbe::writeExpect(*device), -1);
    EXPECT_TRUE(DeviceProbe::json(*device).isNull());
    EXPECT_TRUE(DeviceProbe::jsonTime(*device).is_not_a_date_time());
    EXPECT_THAT(blockBytes(*device), ::testing::Each(0));
    // Each passes on an empty container, so this size check gives the line above its meaning. A
    // struct with a 4-byte-aligned member would round up to 12, so 11 also rules out such padding.
    EXPECT_EQ(blockBytes(*device).size(), 11u);
}

TEST(DeviceDefaults, HasNoChildDevices)
{
    auto device = makeDevice();
    for (unsigned index : {0u, 1u, 1000u}) {
        EXPECT_EQ(device->GetChildVDevice(index), nullptr);
    }
    EXPECT_TRUE(device->GetAllChildVDevices().empty());
}

TEST(DeviceDefaults, OnErrorLogsEveryTimeAndReturnsZero)
{
    auto device = makeDevice();
    testsupport::StdoutCapture capture;
    EXPECT_EQ(device->on_error(), 0);
    EXPECT_EQ(device->on_error(), 0);
    EXPECT_THAT(capture.lines(), ElementsAre("SPModbus get error", "SPModbus get error"));
}

TEST(DeviceDefaults, HostBaseDefaultValueQueryReportsNotReady)
{
    // The interface's own default, which korva_f replaces.
    struct Bare : VDeviceInterface {
        // Declaring this overload hides the base's others of the same name, which the
        // using-declaration brings back.
        int LoadFromCache(const unsigned char*, int) override { return 0; }
        using VDeviceInterface::LoadFromCache;
        int DeviceIoControl(int, const void*, int, void*, int, int&) override { return 0; }
        void RoundDone() override {}
    } bare;
    try {
        bare.Get_Value(1, "x");
        // Reached only when nothing was thrown; an exception of another type escapes the handler
        // and fails the test too.
        FAIL() << "Get_Value returned";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "数据未就绪");
    }
}

TEST(DataBlock, ConfiguredDataIdLeadsTheBlockLittleEndian)
{
    auto device = makeDevice();
    // Set before InitSetting, since the block of a new device is all zeros. An id of 1 must give
    // 01 00 00 00; big-endian order would give 00 00 00 01.
    device->dataId_ = 1;
    testsupport::StdoutCapture quiet;
    device->InitSetting(Json::Value());
    const auto bytes = blockBytes(*device);
    EXPECT_THAT(std::vector<unsigned char>(bytes.begin(), bytes.begin() + 4),
                ElementsAre(0x01, 0x00, 0x00, 0x00));
}

TEST(DataBlock, BaoSettingDefaultsHaveEveryCriterionOff)
{
    // Declared without braces on purpose to the check: flags the type left uninitialised would be
    // indeterminate, not false.
    SMDVDevice::BAOSetting setting;
    EXPECT_FALSE(setting.absEnabled);
    EXPECT_FALSE(setting.pctEnabled);
    EXPECT_FALSE(setting.periodEnabled);
}
