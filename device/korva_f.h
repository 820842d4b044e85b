#pragma once
// korva_f: the device this plug-in provides. A Modbus RTU device whose data block carries only
// its data id and the time of the last round; its readings live in the JSON data.

#include <atomic>
#include <string>

#include <json/value.h>

#include "device/control_codes.h"
#include "device/korva_f_data.h"
#include "device/uni_data_device.h"
#include "host/sp_modbus.h"

class korva_f : public UniDataDevice<korva_f_Data_t, SPModbus, 5156> {
public:
    korva_f();
    ~korva_f() override;

    // Always throws std::out_of_range, saying why no value is given.
    float Get_Value(unsigned int id, const std::string& name) const override;
    int DeviceIoControl(int code, const void* in, int inLen, void* out, int outCap,
                        int& outLen) override;
    int InitSetting(const Json::Value& settings) override;
    int RefreshStatus() override;
    int process_payload(SPModbus::tab_type table, unsigned int count) override;
    void RunCheckThreshold() override;
    void GenJsonData() override;

protected:
    // Shared between the command caller and the host's reply handling.
    std::atomic<int> writeStatus_;
    std::atomic<int> writeExpect_;

private:
    // One per control code the device settles; each returns DeviceIoControl's result.
    int WriteRegister(const void* in, int inLen);
    int WriteRegisters(const void* in, int inLen);
    int JsonControl(int code, const void* in, int inLen, void* out, int outCap, int& outLen);
    int JsonControlByMode(int code, const void* in, int inLen, void* out, int outCap, int& outLen);
    int WriteJsonText(void* out, int outCap, int& outLen);
    int WriteJsonAddress(void* out, int outCap, int& outLen);
    int AnswerWriteStatus(int code, const void* in, int inLen, void* out, int outCap, int& outLen);

    // Marks a new command as the one replies are judged against; the write goes out after.
    void BeginCommand(int code);
    // Records the outcome of the last write from a reply and lets the host's base move on.
    int JudgeReply(bool matchesWrite);
};
