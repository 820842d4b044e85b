#pragma once
// A device of the loaded plug-in polling a Modbus slave through a FaultRelay, and the check
// that every reading it holds is what the slave sent for that reading's own request.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "host/standin/attached_line.h"
#include "host/standin/host_recorder.h"
#include "host/standin/modbus_polling.h"
#include "modbus/register_reads.h"
#include "tests/support/fault_relay.h"
#include "tests/support/init_setting_run.h"
#include "tests/support/stdout_capture.h"
#include "tools/korva-host/hosting/hosted_device.h"

namespace testsupport {

// Threshold levels the plug-in found crossed, by its CheckThresholdBool calls: alarms raised.
inline int alarmsRaised(const standin::HostRecorder& recorder)
{
    int raised = 0;
    for (const auto& call : recorder.described("CheckThresholdBool")) {
        raised += call.find("\", true, ") != std::string::npos ? 1 : 0;
    }
    return raised;
}

class RelayedSite {
public:
    // settings: the device's whole settings, with "modbusSetting"; deviceFd as FaultRelay takes
    // it. `paced`: the device behind the relay takes the wire time of its frames, and the line
    // knows it (LineOptions::repliesTakeWireTime).
    RelayedSite(const std::string& settings, int deviceFd, LineFaultPlan plan,
                int reopenIntervalMs = 1000, bool paced = false)
        : hosted_(KORVA_F_PLUGIN_PATH), relay_(deviceFd, plan)
    {
        hosted_.initSetting(parseJson(settings));
        const modbus::ModbusSettings& modbus = *hosted_.modbusSettings();
        modbus::LineOptions options;
        options.device = relay_.hostPath();
        options.slave = modbus.slave;
        options.timeoutMs = modbus.timeoutMs;
        options.horizonMs = modbus.horizonMs;
        options.repliesTakeWireTime = paced;
        options.reopenIntervalMs = reopenIntervalMs;
        line_ = std::make_unique<modbus::ModbusLine>(options);
        standin::attachModbusLine(hosted_.device(), line_.get());
        recorder_.clear();
    }
    ~RelayedSite() { standin::attachModbusLine(hosted_.device(), nullptr); }

    standin::RoundOutcome round()
    {
        return standin::pollRound(hosted_.device(), *hosted_.polling(), *line_, hosted_.jsonData());
    }

    // Every entry's reading decodes the words of the slave's last reply to the request that
    // reads it, as the plan reads it.
    void expectReadingsAsTheSlaveSent()
    {
        const modbus::ModbusSettings& modbus = *hosted_.modbusSettings();
        const auto exchanges = relay_.exchanges();
        const Json::Value& data = hosted_.jsonData();
        for (const auto& request : modbus::planReads(modbus.registers, modbus.maxGap)) {
            const int function = request.table == modbus::RegisterTable::Holding ? 3 : 4;
            const auto words = lastReadReply(exchanges, function, request.address, request.count);
            ASSERT_TRUE(words) << "the slave never answered " << request.describe();
            for (const modbus::RegisterEntry* entry : request.entries) {
                EXPECT_DOUBLE_EQ(data[entry->key].asDouble(),
                                 modbus::decodeReading(*entry, request, words->data()))
                    << entry->key;
            }
        }
    }

    int published() const { return static_cast<int>(recorder_.described("SendSP").size()); }
    // Threshold levels the plug-in found crossed: alarms raised.
    int alarmsRaised() const { return testsupport::alarmsRaised(recorder_); }

    FaultRelay& relay() { return relay_; }
    korvahost::HostedDevice& hosted() { return hosted_; }
    modbus::ModbusLine& line() { return *line_; }

private:
    StdoutCapture capture_;  // the plug-in's log lines
    standin::HostRecorder recorder_;
    korvahost::HostedDevice hosted_;
    FaultRelay relay_;
    std::unique_ptr<modbus::ModbusLine> line_;
};

}  // namespace testsupport
