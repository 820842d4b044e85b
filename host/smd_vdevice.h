/*
 * Declares the abstract layer between the bare device interface and the serial devices. Virtual
 * calls set a device up, send and read, and a derived class replaces the ones it handles itself.
 * The non-virtual checks and the history call work on the same object and take no slot in the
 * virtual table. The order of the virtual functions, the data members and the fields of BAOSetting
 * is a binary contract, so a change here needs every user rebuilt.
 */
#pragma once
// The host's base of every data device: publishing, history, threshold checks, analog reports.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <json/value.h>
#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "host/rule_value.h"
#include "host/smd_controller.h"
#include "host/vdevice_interface.h"

class SMDVDevice : public VDeviceInterface {
public:
    // Per-signal analog change report setting. Its layout is shared with the host in memory.
    struct BAOSetting {
        // Each bool is followed by three bytes of padding because the float after it must start on
        // a multiple of 4: absEnabled at 0, absDeadband at 4, pctEnabled at 8.
        bool absEnabled = false;
        float absDeadband = 0.0f;
        bool pctEnabled = false;
        float pctDeadband = 0.0f;
        bool periodEnabled = false;
        float periodMinutes = 0.0f;
        std::uint32_t lastReportTime = 0;
        float lastValue = 0.0f;
    };

    SMDVDevice();
    ~SMDVDevice() override;

    // Declaration order is the order of the virtual table the host expects.
    virtual void Reset() = 0;
    // A virtual function inserted here would move every later slot, including those that derived
    // classes add, such as SMDSPDevice::process.
    virtual int InitV(SMDVDevice* parent, unsigned int index, const Json::Value& settings);
    virtual int Init(std::weak_ptr<SMDController> controller, unsigned int index,
                     const Json::Value& settings);
    virtual int InitSetting(const Json::Value& settings);
    virtual bool IsSupportDevice(const std::string& type) const;
    // The default is an empty pointer whatever the index, so a caller must test the result before
    // using it.
    virtual std::shared_ptr<SMDVDevice> GetChildVDevice(unsigned int /*index*/)
    {
        return std::shared_ptr<SMDVDevice>();
    }
    virtual std::vector<std::shared_ptr<SMDVDevice>> GetAllChildVDevices()
    {
        return std::vector<std::shared_ptr<SMDVDevice>>();
    }
    virtual int SendSP(int dataId, const unsigned char* block, unsigned int length, bool flag);
    virtual int SendDelayData(int delay);
    virtual int SendDoData(int channel, char value);
    virtual int ReadDi(int channel);
    virtual float ReadAi(int channel);
    virtual float Get_SP_Value(unsigned int id, const std::string& name);
    virtual int RefreshStatus();

    // The host's own handling of a control request.
    int DeviceIoControl(int code, const void* in, int inLen, void* out, int outCap,
                        int& outLen) override;

    // The checks from here to SaveDeviceHistory are not virtual: a function of the same name in a
    // derived class would hide them, not replace them for calls made through this class.
    int CheckThreshold(const std::string& id, const std::string& name, const float& value,
                       int flag);
    int CheckThresholdBool(int level, const std::string& signal, const std::string& alarmId,
                           const std::string& valueText, const std::string& message, bool state,
                           unsigned short flag);
    int CheckAOReport(const std::string& signalId, float value);
    bool DoBatchCheckThreshold(const std::vector<rule_value>& values);
    int SaveDeviceHistory(const unsigned char* block, unsigned int length);

    std::map<std::string, BAOSetting> aoSettings_;
    std::uint16_t roundMark_ = 0;
    // Starts as not_a_date_time, a special value without calendar fields; get_ttime tests for it
    // before it reads any.
    boost::posix_time::ptime lastDataTime_;
    bool dataValid_ = false;
    std::vector<rule_value> ruleValues_;
    bool alarmFlag_ = false;
    std::map<std::string, int> alarmLevels_;
    std::map<std::string, float> alarmValues_;
    bool presetFlag_ = false;
};

// Eight fields of four bytes each, padding included, give 32. A changed type or order stops the
// build here instead of shifting what the host reads.
static_assert(sizeof(SMDVDevice::BAOSetting) == 32, "BAOSetting is 32 bytes");
static_assert(offsetof(SMDVDevice::BAOSetting, absEnabled) == 0, "BAOSetting layout");
static_assert(offsetof(SMDVDevice::BAOSetting, absDeadband) == 4, "BAOSetting layout");
static_assert(offsetof(SMDVDevice::BAOSetting, pctEnabled) == 8, "BAOSetting layout");
static_assert(offsetof(SMDVDevice::BAOSetting, pctDeadband) == 12, "BAOSetting layout");
static_assert(offsetof(SMDVDevice::BAOSetting, periodEnabled) == 16, "BAOSetting layout");
static_assert(offsetof(SMDVDevice::BAOSetting, periodMinutes) == 20, "BAOSetting layout");
static_assert(offsetof(SMDVDevice::BAOSetting, lastReportTime) == 24, "BAOSetting layout");
static_assert(offsetof(SMDVDevice::BAOSetting, lastValue) == 28, "BAOSetting layout");
