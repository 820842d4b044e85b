// What a device's section is about: the device, its line, unit id and data id, its working
// mode, the files it was proved with (each with its SHA-256) and the recording.

#include "tools/korva-host/commands/report/html_table.h"
#include "tools/korva-host/commands/report/section_parts.h"
#include "tools/korva-host/log/readable_log.h"

namespace korvahost {

namespace {

std::string lineText(const DeviceContent& device)
{
    std::string text =
        device.lineName.empty() ? "not named (no line health recorded)" : device.lineName;
    if (!device.lineLink.empty()) {
        text += ": " + device.lineLink;
    } else if (device.modbus) {
        text += ": " + modbus::rateText(device.modbus->format()) + ", timeoutMs " +
                std::to_string(device.modbus->timeoutMs) + " as the settings give it";
    }
    return text;
}

void recordingRows(const DeviceContent& device, std::vector<Row>& rows)
{
    if (device.readingsName.empty()) {
        rows.push_back({"recording", "none given", ""});
        return;
    }
    rows.push_back({"recording", device.readingsName, ""});
    const AlarmTimeline* timeline = device.timeline;
    if (timeline == nullptr) return;
    rows.push_back({"rounds", std::to_string(timeline->roundCount()), ""});
    if (timeline->timed()) {
        rows.push_back({"first round", localTimeText(timeline->firstTime()), ""});
        rows.push_back({"last round", localTimeText(timeline->lastTime()), ""});
    }
}

}  // namespace

std::string identityPart(const DeviceContent& device)
{
    std::vector<Row> rows;
    rows.push_back({"device", device.name, ""});
    rows.push_back({"line", lineText(device), ""});
    rows.push_back(
        {"unit id", device.slave ? std::to_string(*device.slave) : "none (no usable map)", ""});
    // Without --data-id the recording was replayed under the plug-in's own default, which is
    // not the data id the device has on its site.
    rows.push_back({"data id",
                    device.dataIdGiven ? std::to_string(device.dataId)
                                       : std::to_string(device.dataId) +
                                             " (the plug-in's default: no --data-id given)",
                    ""});
    rows.push_back({"working mode", std::to_string(device.check.signals.mode), ""});
    rows.push_back({"settings", device.settings.name, device.settings.sha256});
    if (device.signalMap) {
        rows.push_back({"signal-map file", device.signalMap->name, device.signalMap->sha256});
    }
    recordingRows(device, rows);
    return htmlTable(device.idPrefix + "identity", {"what", "which", "SHA-256"}, rows);
}

}  // namespace korvahost
