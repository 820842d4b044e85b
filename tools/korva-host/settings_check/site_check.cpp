/*
 * Checks a site in one pass over its lines and adds what it finds to a single SiteCheck. For each
 * line the serial device is compared with those of the lines before it, then the devices are
 * checked one after another, and last the line's wire time is judged against the interval. That
 * order matters, since the devices add their shares to the budget which the last step reads. Data
 * ids and serial devices are remembered for the whole site, slaves and budget for one line. A
 * clash is reported at the later user, naming the first.
 */
#include "tools/korva-host/settings_check/site_check.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>

#include "config/settings_keys.h"
#include "modbus/modbus_settings.h"
#include "tools/korva-host/settings/device_modbus_settings.h"
#include "tools/korva-host/settings/settings_file.h"
#include "tools/korva-host/settings_check/request_plan.h"
#include "tools/korva-host/settings_check/settings_check.h"
#include "tools/korva-host/settings_check/site_names.h"

namespace korvahost {

namespace {

// One decimal for the findings' text, so 12.34 becomes "12.3 ms"; snprintf cuts off what would not
// fit the buffer.
std::string milliseconds(double ms)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ms", ms);
    return text;
}

// What a serial line's path names: the device itself where it exists (its device number, so
// that /dev/serial/by-id/... and the /dev/ttyUSB0 it links to are one), else the path as it
// would be opened.
std::string serialDeviceIdentity(const std::string& path)
{
    // stat follows symbolic links, which is what makes a by-id link and its target give one
    // identity.
    struct stat device {};
    if (stat(path.c_str(), &device) == 0) {
        // A character device is known by st_rdev, the number of the device itself; st_dev and the
        // inode would tell only which directory entry's file it is, and two nodes of one device
        // could differ there. Other files have no such number and go by file system and inode. The
        // leading words keep the kinds of identity from being equal by chance.
        return S_ISCHR(device.st_mode)
                   ? "character device " + std::to_string(device.st_rdev)
                   : "file " + std::to_string(device.st_dev) + ":" + std::to_string(device.st_ino);
    }
    // stat failed, for instance because the adapter is unplugged. The path is tidied as text
    // alone, so "/dev/./ttyUSB0" equals "/dev/ttyUSB0", but a link and its target stay two
    // identities here.
    return "path " + std::filesystem::path(path).lexically_normal().string();
}

// One checker serves one site: its data ids gather over all lines. It keeps references to the site
// and the result, so both must outlive it.
class SiteChecker {
public:
    SiteChecker(const SiteFile& site, SiteCheck& result) : site_(site), result_(result) {}

    // Adds the findings of one device. The caller passes the budget and slaves of this line,
    // shared by its devices; with another line's map, equal slaves on separate lines would be
    // taken for a clash.
    void device(const SiteLine& line, const SiteDevice& device, std::uint32_t dataId,
                const std::string& deviceType, LineBudget& budget,
                std::map<int, std::string>& slaves)
    {
        const std::string place = device.place + " " + device.name;
        // A device whose check threw is left out of all that follows: its data id and slave are
        // not recorded, and it adds no wire time.
        if (!deviceChecked(device, dataId, deviceType, place)) return;
        // emplace leaves an existing entry as it is, so if three devices have data id 7, the
        // second and the third are both reported against the first.
        const auto dataIdUser = dataIds_.emplace(dataId, device.name);
        if (!dataIdUser.second) {
            add(Severity::Error, place,
                "data id " + std::to_string(dataId) + " is " + dataIdUser.first->second +
                    "'s too: their blocks, history and signal-map files would be taken for one "
                    "device's (give each device its own \"dataId\")");
        }
        // The check above yields findings; the values to compare with the line are read from the
        // file here.
        const SettingsFile loaded = loadSettingsFile(device.settingsPath);
        // Nothing either when the device has a map it cannot use: its own check says why.
        const std::optional<modbus::ModbusSettings> modbus =
            loaded.parsed ? deviceModbusSettings(loaded.settings) : std::nullopt;
        // The data id is recorded by now, but without Modbus settings there is no slave to compare
        // and no request plan to time.
        if (!modbus) {
            add(Severity::Error, place,
                "its settings have no usable " + QuotedKey(settings_key::kModbusSetting) +
                    ": nothing of it can be polled");
            return;
        }
        // The JSON as written tells which keys the file names. The parsed settings have a value
        // either way, so without it a key left out could be reported as contradicting the line.
        const Json::Value& given = modbusSettingAsWritten(loaded.settings);
        compareWithLine(line, device, &*modbus, given, place, slaves);
        if (line.tcp.empty()) {
            // Wire time depends on how the line runs, so a copy of the settings takes the line's
            // rate, parity and stop bits. A device whose settings say 9600 on a line at 19200 is
            // timed at 19200; the mismatch itself was reported above.
            modbus::ModbusSettings onLine = *modbus;
            onLine.baud = line.baud;
            onLine.parity = line.parity;
            onLine.stopBits = line.stopBits;
            const double wireMs = requestPlan(onLine).wireMs;
            // The list and the sum grow together, so wireMs stays the total of the shares shown in
            // the budget's text.
            budget.devices.emplace_back(device.name, wireMs);
            budget.wireMs += wireMs;
        }
    }

    // The device's own settings check, each finding's place led by the device's name; false
    // when its settings cannot be read at all, which is said as an error.
    bool deviceChecked(const SiteDevice& device, std::uint32_t dataId,
                       const std::string& deviceType, const std::string& place)
    {
        CheckContext context;
        context.settingsName = device.settingsPath;
        context.workdir = device.workdir;
        context.dataId = dataId;
        context.deviceType = deviceType;
        try {
            // Taken by value, so the place can be changed and the finding moved into the site's
            // result.
            for (Finding finding : checkSettingsFile(device.settingsPath, context).findings) {
                finding.place = device.name + ": " + finding.place;
                result_.findings.push_back(std::move(finding));
            }
        } catch (const std::exception& e) {
            add(Severity::Error, place, e.what());
            return false;
        }
        return true;
    }

    // What the device's "modbusSetting" gives against what the site gives it and its line: the
    // slave (and one slave per device on a line), the rate, the parity, the stop bits and the
    // reply timeout.
    void compareWithLine(const SiteLine& line, const SiteDevice& device,
                         const modbus::ModbusSettings* modbus, const Json::Value& given,
                         const std::string& place, std::map<int, std::string>& slaves)
    {
        // The site's slave wins over the settings' one. The pointer must not be null: value_or has
        // its argument evaluated even when the site gives a slave.
        const int slave = device.slave.value_or(modbus->slave);
        // A conflict needs both sides to name a slave. With 5 in the site and 3 in the settings
        // this is an error, and the clash test below goes on with 5.
        if (device.slave && given.isMember(settings_key::kSlave) &&
            modbus->slave != *device.slave) {
            add(Severity::Error, place,
                "the site gives it slave " + std::to_string(*device.slave) + ", its settings " +
                    std::to_string(modbus->slave) +
                    ": one of them is wrong (the site's is polled)");
        }
        // Keyed by the slave in effect, so a device that takes its slave from its settings can
        // clash with one that has it from the site.
        const auto slaveUser = slaves.emplace(slave, device.name);
        if (!slaveUser.second) {
            add(Severity::Error, place,
                "slave " + std::to_string(slave) + " is " + slaveUser.first->second +
                    "'s too on line " + line.name +
                    ": both would answer one request, or one is never polled");
        }
        // Rate, parity and stop bits belong to serial framing, so a TCP line skips them; the
        // timeout below is compared on both kinds of line.
        if (line.tcp.empty()) compareWithSerialLine(line, *modbus, given, place);
        if (given.isMember(settings_key::kTimeoutMs) && modbus->timeoutMs != line.timeoutMs) {
            add(Severity::Warning, place,
                "its settings say a reply timeout of " + std::to_string(modbus->timeoutMs) +
                    " ms, its line " + std::to_string(line.timeoutMs) + " ms: the line's is used");
        }
    }

    // A serial line's rate, parity and stop bits against those the device's settings name.
    void compareWithSerialLine(const SiteLine& line, const modbus::ModbusSettings& modbus,
                               const Json::Value& given, const std::string& place)
    {
        // As with parity and stop bits below, a key the file leaves out is no mismatch: the device
        // simply takes the line's value.
        if (given.isMember(settings_key::kBaud) && modbus.baud != line.baud) {
            add(Severity::Error, place,
                "its settings say " + std::to_string(modbus.baud) + " baud, its line runs at " +
                    std::to_string(line.baud) + ": a device answers at one rate only");
        }
        if (given.isMember(settings_key::kParity) && modbus.parity != line.parity) {
            add(Severity::Error, place,
                std::string("its settings say parity ") + modbus.parity + ", its line has parity " +
                    line.parity + ": a device answers with one parity only");
        }
        if (given.isMember(settings_key::kStopBits) && modbus.stopBits != line.stopBits) {
            // Any count but 1 reads as "2 stop bits".
            const auto bits = [](int n) { return n == 1 ? "1 stop bit" : "2 stop bits"; };
            // The std::string is needed because bits returns a plain pointer, and two pointers
            // cannot be added.
            add(Severity::Error, place,
                std::string("its settings say ") + bits(modbus.stopBits) + ", its line has " +
                    bits(line.stopBits) + ": a device frames its characters one way only");
        }
    }

    // Two lines on one serial device would send over each other's requests and take each
    // other's replies: `lines` holds the lines so far by the device they name.
    void serialDevice(const SiteLine& line, std::map<std::string, const SiteLine*>& lines)
    {
        if (line.serial.empty()) return;
        // The map points into the site's lines, so they must not move while the site is being
        // checked. The first line to name a device stays its owner in the map.
        const auto user = lines.emplace(serialDeviceIdentity(line.serial), &line);
        if (user.second) return;
        const SiteLine& other = *user.first->second;
        add(Severity::Error, line.place + " " + line.name,
            "its serial device " + line.serial + " is line " + other.name + "'s" +
                (other.serial == line.serial ? "" : " (" + other.serial + ")") +
                " too: two lines would fight over one device (put their devices on one line)");
    }

    // Reports one line's total, so it must run after the line's last device has added its share.
    void budget(const SiteLine& line, const LineBudget& budget)
    {
        const std::string place = line.place + " " + line.name;
        // Device shares are gathered for serial lines alone, so for a gateway a total of 0 ms
        // would mislead; it gets a note without figures.
        if (!budget.serial) {
            add(Severity::Note, place,
                "a Modbus TCP gateway: its serial side's rate is not known, so no wire time");
            return;
        }
        std::string each;
        for (const auto& [name, ms] : budget.devices) {
            each += (each.empty() ? "" : ", ") + name + " " + milliseconds(ms);
        }
        const std::string rate =
            std::to_string(line.baud) + " baud, " + modbus::formatText(line.format());
        const std::string text = "wire time per round " + milliseconds(budget.wireMs) + " at " +
                                 rate + " (" + each + ") against the interval of " +
                                 std::to_string(site_.intervalMs) +
                                 " ms, without the devices' time to answer";
        // An interval of 0 or less gives nothing to compare with, and the test also keeps the
        // division below from dividing by zero. A wire time equal to the interval still counts as
        // keeping up. With 1500 ms of wire time and an interval of 1000 ms, the warning says 500.0
        // ms more and 150% of it.
        if (site_.intervalMs > 0 && budget.wireMs > site_.intervalMs) {
            char share[32];
            std::snprintf(share, sizeof share, "%.0f%%", 100.0 * budget.wireMs / site_.intervalMs);
            add(Severity::Warning, place,
                "the line cannot keep up: " + text + "; it needs " +
                    milliseconds(budget.wireMs - site_.intervalMs) + " more than the interval (" +
                    share + " of it), so every round of its devices comes late");
        } else {
            add(Severity::Note, place, text);
        }
    }

private:
    void add(Severity severity, const std::string& place, const std::string& text)
    {
        result_.findings.push_back({severity, place, text});
    }

    const SiteFile& site_;
    SiteCheck& result_;
    // The first device's name by data id, kept across lines because a data id must be unique in
    // the whole site, unlike a slave.
    std::map<std::uint32_t, std::string> dataIds_;
};

}  // namespace

// Runs the name check, then the lines in the site's order; which of two clashing devices or lines
// is reported depends on that order.
SiteCheck checkSite(const SiteFile& site, std::uint32_t defaultDataId,
                    const std::string& deviceType)
{
    SiteCheck result;
    checkSiteNames(site, result.findings);
    SiteChecker checker(site, result);
    // Declared outside the loop, as a serial device is to be compared with those of all earlier
    // lines.
    std::map<std::string, const SiteLine*> serialLines;
    for (const SiteLine& line : site.lines) {
        checker.serialDevice(line, serialLines);
        // Budget and slaves start empty for each line: one slave number may be used again on
        // another line.
        LineBudget budget;
        budget.line = line.name;
        budget.serial = line.tcp.empty();
        std::map<int, std::string> slaves;
        for (const SiteDevice& device : line.devices) {
            // Devices without a data id of their own all get the default one, so two of them in a
            // site are reported as a clash.
            checker.device(line, device, device.dataId.value_or(defaultDataId), deviceType, budget,
                           slaves);
        }
        checker.budget(line, budget);
        // Moved away after the line's report, which still reads it.
        result.budgets.push_back(std::move(budget));
    }
    return result;
}

}  // namespace korvahost
