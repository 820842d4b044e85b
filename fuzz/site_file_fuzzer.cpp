// korva-host's site file reader (check, run and replay --site) on any bytes as a site file. A
// file it refuses is korvahost::SiteFileError naming its place ("fuzz.site.yaml:LINE:COLUMN:"):
// an expected outcome; any other exception is a fault. A site it reads must keep the reader's
// promises, each checked here: lines and devices present, one of serial and tcp, names a log and
// a recording can use, device names unique, every number in its range.

#include <cstddef>
#include <cstdint>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>

#include "fuzz/fuzz_device.h"
#include "modbus/line_speed.h"
#include "tools/korva-host/settings/site_file.h"

namespace {

// Relative, so it lands in the scratch directory. IsPlace spells the same name in its pattern, so
// the two must change together.
const char kSitePath[] = "fuzz.site.yaml";

// The message is built before the call even when the check holds, so its expression must work for
// good values too, such as a slave that is not set.
void Require(bool holds, const std::string& what)
{
    if (!holds) korvafuzz::Fault(what);
}

bool NamesAFile(const std::string& name)
{
    // The length 2 keeps the NUL in the set of forbidden characters; without it the string would
    // end at the slash.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

// Line and column count from 1 and the whole text must match: "fuzz.site.yaml:3:5" passes,
// "fuzz.site.yaml:0:5" does not.
bool IsPlace(const std::string& text)
{
    static const std::regex place(R"(fuzz\.site\.yaml:[1-9][0-9]*:[1-9][0-9]*)");
    return std::regex_match(text, place);
}

void CheckDevice(const korvahost::SiteDevice& device, std::set<std::string>& names)
{
    const std::string named = "device \"" + device.name + "\"";
    Require(NamesAFile(device.name), named + " has a name that cannot name its recording");
    // The set is shared by all lines of the site, so a name used again on another line is caught
    // as well.
    Require(names.insert(device.name).second, "two devices are named \"" + device.name + "\"");
    Require(IsPlace(device.place), named + " stands at \"" + device.place + "\"");
    Require(!device.settingsPath.empty() && device.settingsPath.find('\0') == std::string::npos,
            named + " has no settings path it can open");
    Require(!device.workdir.empty() && device.workdir.find('\0') == std::string::npos,
            named + " has no working directory it can enter");
    // A slave may be left out; one that is given must be a Modbus unit address from 1 to 247.
    Require(!device.slave || (*device.slave >= 1 && *device.slave <= 247),
            named + " has slave " + std::to_string(device.slave.value_or(0)));
}

void CheckLine(const korvahost::SiteLine& line, std::set<std::string>& names)
{
    const std::string named = "line \"" + line.name + "\"";
    Require(!line.name.empty(), "a line without a name at " + line.place);
    Require(IsPlace(line.place), named + " stands at \"" + line.place + "\"");
    // Both empty and both filled each make the two sides equal, so either case fails.
    Require(line.serial.empty() != line.tcp.empty(), named + " is not one of serial and tcp");
    Require(line.serial.find('\0') == std::string::npos, named + "'s serial device holds a NUL");
    if (!line.tcp.empty()) {
        std::string address;
        try {
            address = korvahost::gatewayAddress(line.tcp);
        } catch (const std::invalid_argument& e) {
            korvafuzz::Fault(named + "'s gateway is refused when read again: " + e.what());
        }
        // The stored gateway must already be in the form gatewayAddress returns, so that reading
        // it again changes nothing.
        Require(address == line.tcp, named + "'s gateway \"" + line.tcp + "\" has no port");
        Require(line.tcp.find('\0') == std::string::npos, named + "'s gateway holds a NUL");
        // A gateway has no serial speed or parity, so both must still hold 9600 and 'N'.
        Require(line.baud == 9600 && line.parity == 'N', named + " is a gateway with a baud rate");
    }
    Require(modbus::isLineBaudRate(line.baud), named + " has baud " + std::to_string(line.baud));
    // The message gives parity as its character code, so an unprintable one stays readable: 'X'
    // shows as 88.
    Require(line.parity == 'N' || line.parity == 'E' || line.parity == 'O',
            named + " has parity " + std::to_string(static_cast<int>(line.parity)));
    Require(line.timeoutMs >= 1 && line.timeoutMs <= 60000,
            named + " has timeoutMs " + std::to_string(line.timeoutMs));
    Require(!line.devices.empty(), named + " has no device");
    for (const korvahost::SiteDevice& device : line.devices) CheckDevice(device, names);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    korvafuzz::SetUpProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    korvafuzz::WriteFile(kSitePath, data, size);
    korvahost::SiteFile site;
    try {
        site = korvahost::readSiteFile(kSitePath);
    } catch (const korvahost::SiteFileError& e) {
        const std::string what = e.what();
        // The colons inside a place are followed by digits, so the first colon with a space ends
        // it. In "fuzz.site.yaml:3:5: bad" end is 18, the place is the 18 characters before it,
        // and the reason starts at 20; a text that stops there gives no reason and fails.
        const auto end = what.find(": ");
        if (end == std::string::npos || !IsPlace(what.substr(0, end)) || end + 2 == what.size()) {
            korvafuzz::Fault("a refusal that names no place or says nothing: " + what);
        }
        return 0;
    } catch (const std::exception& e) {
        korvafuzz::Fault(std::string("the site file reader threw ") + e.what());
    }
    Require(site.path == kSitePath, "the site read is of \"" + site.path + "\"");
    // Zero is allowed; the upper bound of 3600000 ms is one hour.
    Require(site.intervalMs >= 0 && site.intervalMs <= 3600000,
            "interval " + std::to_string(site.intervalMs));
    Require(!site.lines.empty(), "a site without a line");
    // Made anew for each input, so names from an earlier site cannot count as duplicates.
    std::set<std::string> names;
    for (const korvahost::SiteLine& line : site.lines) CheckLine(line, names);
    return 0;
}
