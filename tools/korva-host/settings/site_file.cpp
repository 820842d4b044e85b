/*
 * Reads a hand-written site file into a SiteFile and gathers its problems with their places, so
 * that one reading can report many. readWholeSiteFile bounds the raw text first, then lets
 * yaml-cpp build nodes, and readSiteDocument walks them downwards: site, lines, devices,
 * simulation. The readers share one SitePlaces, which adds to the caller's problem list. Its
 * fail() keeps a problem and throws PartAbandoned; the nearest enclosing attempt() catches it,
 * which decides how much is left out. Names are compared last, once the lines are read.
 * readSiteFile is the strict entry: it throws if even one problem was kept.
 */
#include "tools/korva-host/settings/site_file.h"

#include <climits>
#include <filesystem>
#include <limits>
#include <set>
#include <stdexcept>

#include <yaml-cpp/yaml.h>

#include "modbus/gateway_address.h"
#include "modbus/line_speed.h"
#include "tools/korva-host/cli/option_rows.h"
#include "tools/korva-host/io/bounded_input.h"
#include "tools/korva-host/settings/yaml_text_bounds.h"
#include "tools/korva-host/settings_check/nearest_key.h"

namespace korvahost {

namespace {

// What run --record adds to a device's name to make its recording's file name.
const std::string kRecordingSuffix = ".csv";

// A site file is written by hand: some hundred bytes a device, so 256 KiB holds thousands of
// devices; its lines are short, and it is five levels deep.
constexpr std::size_t kMaxSiteFileBytes = 256 * 1024;
constexpr std::size_t kMaxSiteLineBytes = 8192;
// Counted with aliases expanded: a short file whose lists hold aliases to other lists can stand
// for millions of nodes, which the byte limit alone would let through.
constexpr std::uint64_t kMaxSiteFileNodes = 100000;
// The deepest place the readers go, an entry of "faults", lies inside seven collections: root,
// lines, line, devices, device, simulate, faults.
constexpr int kMaxSiteFileDepth = 32;

// Thrown by SitePlaces::fail once the problem is kept: what was being read is left out, and the
// reading goes on with the next part (attempt).
struct PartAbandoned {};

// The site file's nodes read with the place they stand at: every problem names the file's line
// and column, and is kept, so that one reading finds all of them.
class SitePlaces {
public:
    // Holds a reference to the problem list, not a copy: the vector must outlive this object, and
    // the const methods below still add to it.
    SitePlaces(std::string path, std::vector<SiteFileProblem>& problems)
        : path_(std::move(path)), problems_(problems)
    {
    }

    std::string place(const YAML::Node& node) const
    {
        const YAML::Mark mark = node.Mark();
        // The root of a file without a document (empty, or only comments) has no place of its
        // own: its first byte stands for it.
        if (mark.is_null()) return path_ + ":1:1";
        return path_ + ":" + std::to_string(mark.line + 1) + ":" + std::to_string(mark.column + 1);
    }
    // A problem that leaves what is read usable: the reading goes on.
    void problem(const YAML::Node& node, const std::string& what) const
    {
        problemAt(place(node), what);
    }
    // For a place written down earlier, when its node is no longer at hand: checkNamesApart
    // reports by the stored place of a line or device.
    void problemAt(const std::string& where, const std::string& what) const
    {
        problems_.push_back({where, what});
    }
    // A problem that leaves nothing to read of the part: the problem is kept, the part dropped.
    [[noreturn]] void fail(const YAML::Node& node, const std::string& what) const
    {
        problem(node, what);
        // PartAbandoned does not derive from std::exception, so the handlers for
        // std::invalid_argument around some reads let it through to attempt().
        throw PartAbandoned{};
    }
    // Reads one part (a key, a device, a line); a part that fails is left out.
    template <class Read>
    void attempt(Read&& read) const
    {
        // Swallows PartAbandoned alone, whose problem is already kept; another exception ends the
        // whole reading. What read() assigned before it failed stays assigned.
        try {
            read();
        } catch (const PartAbandoned&) {
        }
    }
    // A mapping of only these keys, each once; an unknown key is refused with the nearest one.
    void requireKeys(const YAML::Node& node, const std::set<std::string>& known,
                     const std::string& what) const
    {
        // A node that is no mapping ends the part. Unknown or repeated keys are kept as problems
        // without a throw, so the caller still goes on to read the known ones.
        if (!node.IsMap()) fail(node, what + " is not a mapping of keys to values");
        std::string list;
        for (const std::string& key : known) list += (list.empty() ? "" : ", ") + key;
        std::set<std::string> seen;
        for (const auto& pair : node) {
            // A key that is a list, a mapping or null is taken as the empty text, which no
            // caller's key set holds, and so is reported as unknown.
            const std::string key = pair.first.IsScalar() ? pair.first.Scalar() : "";
            if (known.count(key) == 0) {
                problem(pair.first, what + " has an unknown key \"" + key + "\"" +
                                        check::didYouMean(key, known) + " (it takes " + list + ")");
            }
            // checkYamlText refuses a scalar key given twice, but does not compare a key written
            // as an alias: "&k serial" and later "*k" in one mapping reach this point as the same
            // text.
            if (!seen.insert(key).second) {
                problem(pair.first, what + " gives \"" + key + "\" twice");
            }
        }
    }
    std::string text(const YAML::Node& node, const std::string& what) const
    {
        // yaml-cpp keeps plain numbers as scalars too, so "name: 7" gives the text "7". A key with
        // nothing after it is null, not a scalar, and fails here.
        if (!node.IsScalar()) fail(node, what + " is not a text");
        // A quoted "\0" makes a NUL byte: a path or name holding one would be cut short there.
        if (node.Scalar().find('\0') != std::string::npos) fail(node, what + " holds a NUL byte");
        return node.Scalar();
    }
    // A file or device path: an empty one would name the site file's folder or nothing.
    std::string path(const YAML::Node& node, const std::string& what) const
    {
        std::string value = text(node, what);
        if (value.empty()) fail(node, what + " is empty: it names no file");
        return value;
    }
    // Both bounds are inclusive. Callers cast the result to int or std::uint32_t, so the bounds
    // they pass must fit that type: this check is what keeps the cast from changing the value.
    std::int64_t integer(const YAML::Node& node, std::int64_t low, std::int64_t high,
                         const std::string& what) const
    {
        const std::string value = text(node, what);
        const std::optional<long long> number = decimalInteger(value);
        if (!number || *number < low || *number > high) {
            fail(node, what + " takes a whole number from " + std::to_string(low) + " to " +
                           std::to_string(high) + ", not \"" + value + "\"" + integerHint(value));
        }
        return *number;
    }

private:
    std::string path_;
    std::vector<SiteFileProblem>& problems_;
};

// An absolute path comes back as written. Another is joined to the folder and tidied as text,
// without a look at the disk: "conf" and "../field/m.csv" give "field/m.csv".
std::string resolved(const std::filesystem::path& folder, const std::string& path)
{
    const std::filesystem::path given(path);
    return given.is_absolute() ? path : (folder / given).lexically_normal().string();
}

// A device's "simulate:": its recording, its profiles and its faults by round.
DeviceSimulation readSimulation(const YAML::Node& node, const SitePlaces& places,
                                const std::filesystem::path& folder, const std::string& named)
{
    // Nothing here runs in an attempt() of its own, so the first failure leaves the function, and
    // readDevice keeps the device with its default simulation, not a half-read one.
    const std::string what = named + "'s \"simulate\"";
    places.requireKeys(node, {"recording", "profiles", "fault", "faults"}, what);
    DeviceSimulation simulation;
    if (node["recording"]) {
        simulation.readings.recordingPath =
            resolved(folder, places.path(node["recording"], what + " \"recording\""));
    }
    if (const YAML::Node profiles = node["profiles"]) {
        if (!profiles.IsMap()) places.fail(profiles, what + " \"profiles\" is not a mapping");
        for (const auto& pair : profiles) {
            const std::string key = places.text(pair.first, what + " profile's key");
            const std::string text = places.text(pair.second, what + " profile of " + key);
            // The parser's std::invalid_argument knows nothing of the file, so it is turned into a
            // problem at the value's place, with the exception's words after the quoted profile.
            try {
                simulation.readings.profiles[key] = simulated::readingProfileFrom(text);
            } catch (const std::invalid_argument& e) {
                places.fail(pair.second,
                            what + " profile of " + key + " \"" + text + "\" " + e.what());
            }
        }
    }
    // Serves both "fault" and the entries of "faults". fail() does not return, so no value is
    // needed after the handler.
    const auto fault = [&](const YAML::Node& given, const std::string& which) {
        const std::string text = places.text(given, what + " " + which);
        try {
            return simulated::unitFaultFrom(text);
        } catch (const std::invalid_argument& e) {
            places.fail(given, what + " " + which + " \"" + text + "\" " + e.what());
        }
    };
    // A single "fault" belongs to round 1: "fault: late 400" with "faults: {8: silent, 13: none}"
    // fills rounds 1, 8 and 13.
    if (node["fault"]) simulation.faults[1] = fault(node["fault"], "fault");
    if (const YAML::Node faults = node["faults"]) {
        if (!faults.IsMap()) places.fail(faults, what + " \"faults\" is not a mapping");
        for (const auto& pair : faults) {
            const int round =
                static_cast<int>(places.integer(pair.first, 1, INT_MAX, what + " fault's round"));
            // This also catches a "fault" beside a "faults" entry for round 1, which the line for
            // "fault" has already filled. Without the test the later entry would replace the
            // earlier one without a word.
            if (simulation.faults.count(round) != 0) {
                places.fail(pair.first,
                            what + " gives round " + std::to_string(round) + "'s fault twice");
            }
            simulation.faults[round] =
                fault(pair.second, "fault of round " + std::to_string(round));
        }
    }
    return simulation;
}

// A device's name: how logs name it, and its recording's file name.
void readDeviceName(const YAML::Node& node, const SitePlaces& places, const std::string& what,
                    SiteDevice& device)
{
    if (!node["name"]) places.fail(node, what + " has no \"name\"");
    const std::string name = places.text(node["name"], what + "'s \"name\"");
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
        places.fail(node["name"], what + "'s \"name\" \"" + name +
                                      "\" cannot name a file: run --record writes NAME.csv");
    }
    // Counts bytes, not characters: where NAME_MAX is 255, as on Linux, the four bytes of ".csv"
    // leave 251 for the name, and a letter outside ASCII takes more than one of them in UTF-8.
    if (name.size() + kRecordingSuffix.size() > NAME_MAX) {
        places.fail(node["name"], what + "'s \"name\" is " + std::to_string(name.size()) +
                                      " bytes: run --record writes NAME.csv, and a file name "
                                      "holds at most " +
                                      std::to_string(NAME_MAX) + " bytes");
    }
    // Assigned last, so a refused name leaves device.name empty. readDevice then names the device
    // by its position, and checkNamesApart passes over it.
    device.name = name;
}

// The folder the plug-in's InitSetting runs in for the device: one that is not a folder would
// fail the device at its start, after the other devices had begun.
void readDeviceWorkdir(const YAML::Node& node, const SitePlaces& places,
                       const std::filesystem::path& folder, const std::string& named,
                       SiteDevice& device)
{
    // The parent path of a bare "site.yaml" is empty, and an empty path names no folder to the
    // file system, so "." stands for it.
    device.workdir = node["workdir"]
                         ? resolved(folder, places.path(node["workdir"], named + "'s \"workdir\""))
                         : (folder.empty() ? std::string(".") : folder.string());
    std::error_code error;
    // The overload with an error code does not throw: a missing folder comes back as a status and
    // is reported as a problem with its place.
    const auto status = std::filesystem::status(device.workdir, error);
    if (!std::filesystem::is_directory(status)) {
        places.fail(node["workdir"],
                    named + "'s \"workdir\" " + device.workdir +
                        (std::filesystem::exists(status) ? " is not a folder" : " does not exist") +
                        ": its InitSetting runs there");
    }
}

// A node that is not a mapping drops the device. Past that, the keys are read in separate
// attempts, so a bad one does not hide the problems of the next; the device is returned with
// whatever could be read.
SiteDevice readDevice(const YAML::Node& node, const SitePlaces& places,
                      const std::filesystem::path& folder, const std::string& what)
{
    places.requireKeys(node, {"name", "settings", "slave", "dataId", "workdir", "simulate"}, what);
    SiteDevice device;
    device.place = places.place(node);
    places.attempt([&] { readDeviceName(node, places, what, device); });
    const std::string named = device.name.empty() ? what : "device \"" + device.name + "\"";
    places.attempt([&] {
        if (!node["settings"]) places.fail(node, named + " has no \"settings\" file");
        device.settingsPath =
            resolved(folder, places.path(node["settings"], named + "'s \"settings\""));
    });
    // Modbus gives single units the addresses 1 to 247: 0 is the broadcast address and those above
    // 247 are reserved.
    if (node["slave"]) {
        places.attempt([&] {
            device.slave =
                static_cast<int>(places.integer(node["slave"], 1, 247, named + "'s \"slave\""));
        });
    }
    if (node["dataId"]) {
        places.attempt([&] {
            device.dataId = static_cast<std::uint32_t>(
                places.integer(node["dataId"], 0, std::numeric_limits<std::uint32_t>::max(),
                               named + "'s \"dataId\""));
        });
    }
    // Called whether or not "workdir" is given, because the default folder is filled in and tested
    // there too.
    places.attempt([&] { readDeviceWorkdir(node, places, folder, named, device); });
    if (node["simulate"]) {
        places.attempt(
            [&] { device.simulate = readSimulation(node["simulate"], places, folder, named); });
    }
    return device;
}

// Where the line's devices are: a serial device or a TCP gateway, which names the line unless
// it has a "name".
void readLineEnd(const YAML::Node& node, const SitePlaces& places, const std::string& what,
                 SiteLine& line)
{
    // With both keys given neither is stored. line.tcp stays empty, so the later checks of baud,
    // parity and stop bits do not add complaints about a gateway.
    if (node["serial"] && node["tcp"]) {
        places.fail(node["tcp"],
                    what + " gives both \"serial\" and \"tcp\": a line is one of them");
    }
    if (node["serial"]) {
        line.serial = places.path(node["serial"], what + "'s \"serial\"");
        line.name = line.serial;
    } else if (node["tcp"]) {
        try {
            // The address comes back with its port written out, so "plc" and "plc:502" become one
            // text, and checkNamesApart notices two unnamed lines to the same gateway.
            line.tcp = gatewayAddress(places.text(node["tcp"], what + "'s \"tcp\""));
        } catch (const std::invalid_argument& e) {
            places.fail(node["tcp"], what + "'s \"tcp\": " + e.what());
        }
        line.name = line.tcp;
    } else {
        places.fail(node, what + " has neither \"serial\" nor \"tcp\": where are its devices?");
    }
}

void readBaud(const YAML::Node& node, const SitePlaces& places, const std::string& what,
              SiteLine& line)
{
    if (!line.tcp.empty()) places.fail(node, what + " is a TCP gateway: no \"baud\"");
    // The range keeps the cast to int exact, but being inside it is not enough: the value must
    // also be a rate that isLineBaudRate accepts.
    const auto baud = static_cast<int>(places.integer(node, 50, 4000000, what + "'s \"baud\""));
    if (!modbus::isLineBaudRate(baud)) {
        places.fail(node,
                    what + "'s \"baud\" " + std::to_string(baud) +
                        " is not a rate a line can be set to: " + modbus::lineBaudRatesText());
    }
    line.baud = baud;
}

void readParity(const YAML::Node& node, const SitePlaces& places, const std::string& what,
                SiteLine& line)
{
    if (!line.tcp.empty()) places.fail(node, what + " is a TCP gateway: no \"parity\"");
    const std::string parity = places.text(node, what + "'s \"parity\"");
    if (parity != "N" && parity != "E" && parity != "O") {
        places.fail(node, what + "'s \"parity\" is N, E or O, not \"" + parity + "\"");
    }
    // The text has just been found equal to one of three single letters, so its first character is
    // all of it. Lower-case letters were refused.
    line.parity = parity[0];
}

// A serial line's rate, parity and stop bits; a TCP gateway's serial side is its own.
void readSerialSettings(const YAML::Node& node, const SitePlaces& places, const std::string& what,
                        SiteLine& line)
{
    // The three keys are attempted apart, so a gateway line that gives them all gets three
    // problems. The checks look at line.tcp, so readLineEnd must have run before.
    if (node["baud"]) places.attempt([&] { readBaud(node["baud"], places, what, line); });
    if (node["parity"]) places.attempt([&] { readParity(node["parity"], places, what, line); });
    if (node["stopBits"]) {
        places.attempt([&] {
            if (!line.tcp.empty()) {
                places.fail(node["stopBits"], what + " is a TCP gateway: no \"stopBits\"");
            }
            line.stopBits =
                static_cast<int>(places.integer(node["stopBits"], 1, 2, what + "'s \"stopBits\""));
        });
    }
}

SiteLine readLine(const YAML::Node& node, const SitePlaces& places,
                  const std::filesystem::path& folder, int number)
{
    const std::string what = "line " + std::to_string(number);
    places.requireKeys(
        node, {"name", "serial", "tcp", "baud", "parity", "stopBits", "timeoutMs", "devices"},
        what);
    SiteLine line;
    line.place = places.place(node);
    // Must come before "name" and the serial settings: it sets the default name, which a given one
    // then replaces, and line.tcp, by which a gateway is told from a serial line.
    places.attempt([&] { readLineEnd(node, places, what, line); });
    if (node["name"]) {
        places.attempt([&] {
            line.name = places.text(node["name"], what + "'s \"name\"");
            // The empty name stays in line.name after the failure; checkNamesApart skips empty
            // names, so two such lines are not also reported as namesakes.
            if (line.name.empty()) places.fail(node["name"], what + "'s \"name\" is empty");
        });
    }
    readSerialSettings(node, places, what, line);
    if (node["timeoutMs"]) {
        places.attempt([&] {
            line.timeoutMs = static_cast<int>(
                places.integer(node["timeoutMs"], 1, 60000, what + "'s \"timeoutMs\""));
        });
    }
    const YAML::Node devices = node["devices"];
    if (!devices || !devices.IsSequence() || devices.size() == 0) {
        // Not inside an attempt() of this function, so the throw leaves readLine and the whole
        // line is dropped, while problems found in it earlier remain kept. A missing key has no
        // place, so the line's own is used.
        places.fail(devices ? devices : node, what + " has no list of \"devices\"");
    }
    int index = 0;
    for (const YAML::Node& device : devices) {
        // Counted before the device is read, so a device that is left out still uses up its number
        // and the next ones match their position in the file.
        const std::string named = what + "'s device " + std::to_string(++index);
        places.attempt([&] { line.devices.push_back(readDevice(device, places, folder, named)); });
    }
    return line;
}

// Two lines, or two devices, of one name.
void checkNamesApart(const SiteFile& site, const SitePlaces& places)
{
    // The sets live outside the loop over lines, so device names are compared across the whole
    // site. insert() tells whether a name is new, which puts the problem at the later of two
    // namesakes. Names left empty by a failed read are skipped.
    std::set<std::string> lineNames;
    std::set<std::string> names;
    for (const SiteLine& line : site.lines) {
        if (!line.name.empty() && !lineNames.insert(line.name).second) {
            places.problemAt(line.place,
                             "two lines are named \"" + line.name +
                                 "\": logs would not tell them apart (give each its \"name\")");
        }
        for (const SiteDevice& device : line.devices) {
            if (!device.name.empty() && !names.insert(device.name).second) {
                places.problemAt(device.place, "two devices are named \"" + device.name +
                                                   "\": logs would not tell them apart");
            }
        }
    }
}

// The site as far as its document goes: every problem kept by `places`.
SiteFile readSiteDocument(const YAML::Node& root, const std::string& path, const SitePlaces& places)
{
    SiteFile site;
    site.path = path;
    // Catches a root that is no mapping, as in an empty file, or one without lines. The site then
    // has an empty list, which checkNamesApart walks without harm.
    places.attempt([&] {
        places.requireKeys(root, {"$schema", "interval", "lines"}, "the site file");
        if (root["interval"]) {
            places.attempt([&] {
                site.intervalMs =
                    static_cast<int>(places.integer(root["interval"], 0, 3600000, "\"interval\""));
            });
        }
        const YAML::Node lines = root["lines"];
        if (!lines || !lines.IsSequence() || lines.size() == 0) {
            places.fail(lines ? lines : root, "the site file has no list of \"lines\"");
        }
        const std::filesystem::path folder = std::filesystem::path(path).parent_path();
        int number = 0;
        for (const YAML::Node& node : lines) {
            ++number;
            places.attempt([&] { site.lines.push_back(readLine(node, places, folder, number)); });
        }
    });
    // Runs after the reading, since it compares names across lines. Its problems therefore stand
    // last in the list, wherever they are in the file.
    checkNamesApart(site, places);
    return site;
}

}  // namespace

std::string gatewayAddress(const std::string& text)
{
    return modbus::parseGatewayAddress(text).text();
}

SiteFileReading readWholeSiteFile(const std::string& path)
{
    std::string text;
    try {
        // The order matters: the size is bounded before the text is scanned, and the text is
        // checked before yaml-cpp builds nodes from it. A std::runtime_error from either step
        // becomes a SiteFileError, not an entry in the problem list.
        text = readRegularFile("site", path, kMaxSiteFileBytes);
        checkYamlText(text, path,
                      {"a site file", kMaxSiteLineBytes, kMaxSiteFileNodes, kMaxSiteFileDepth});
    } catch (const std::runtime_error& e) {
        throw SiteFileError(e.what());
    }
    SiteFileReading reading;
    const SitePlaces places(path, reading.problems);
    YAML::Node root;
    try {
        root = YAML::Load(text);
    } catch (const YAML::Exception& e) {
        reading.problems.push_back(
            {path + ":" + std::to_string(e.mark.line + 1) + ":" + std::to_string(e.mark.column + 1),
             "not YAML: " + e.msg});
        reading.site.path = path;
        return reading;
    }
    reading.site = readSiteDocument(root, path, places);
    return reading;
}

SiteFile readSiteFile(const std::string& path)
{
    SiteFileReading reading = readWholeSiteFile(path);
    // Moved explicitly because a returned member of a local object would otherwise be copied.
    if (reading.problems.empty()) return std::move(reading.site);
    const SiteFileProblem& first = reading.problems.front();
    // "First" means first found, not topmost in the file. With three problems kept, more is 2 and
    // the message ends in "(and 2 more problems: ...)"; with one, nothing is added.
    const std::size_t more = reading.problems.size() - 1;
    throw SiteFileError(first.place + ": " + first.text +
                        (more == 0 ? ""
                                   : " (and " + std::to_string(more) +
                                         (more == 1 ? " more problem" : " more problems") +
                                         ": korva-host check --site " + path + " lists them)"));
}

}  // namespace korvahost
