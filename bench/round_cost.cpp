// korva-round-cost SETTINGS READINGS.csv: the plug-in's own cost of a round on given settings
// and a recording, as replay gives them but with no observer of the host's calls (the host
// operations return at once, as a host that does nothing with them would). It is the measure
// the desk figures (bench/desk_figures.py) set replay's cost beside.
//
// Each row's readings are stored in the device's JSON data as replay stores them; the process's
// CPU time of a pass that also completes each round, less that of a pass that only stores the
// readings, is the plug-in's. Prints "plug-in round: N ns (R rounds)".

#include <ctime>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "bench/bench_site.h"
#include "tools/korva-host/settings/settings_file.h"
#include "tools/korva-host/steps/readings_csv.h"

namespace {

double cpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The rows' readings, read once, so that reading the file costs neither pass.
std::vector<Json::Value> recordedRounds(const std::string& settingsPath, const std::string& csvPath)
{
    std::ifstream csv(csvPath);
    if (!csv) throw std::runtime_error("cannot read " + csvPath);
    korvahost::ReadingsCsv readings(csv, csvPath, korvahost::readSettingsFile(settingsPath), {});
    std::vector<Json::Value> rounds;
    for (korvahost::ScriptStep step; readings.next(step);) {
        if (step.name == "round") rounds.push_back(step.args);
    }
    return rounds;
}

// Stores every row's readings; with `complete`, completes a round after each.
double pass(SMDSPDevice& device, const std::vector<Json::Value>& rounds, bool complete)
{
    Json::Value& data = bench::jsonData(device);
    const double start = cpuSeconds();
    for (const Json::Value& readings : rounds) {
        for (auto member = readings.begin(); member != readings.end(); ++member) {
            data[member.name()] = *member;
        }
        if (complete) device.RoundDone();
    }
    return cpuSeconds() - start;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: korva-round-cost SETTINGS READINGS.csv\n";
        return 2;
    }
    try {
        const std::vector<Json::Value> rounds = recordedRounds(argv[1], argv[2]);
        if (rounds.empty()) throw std::runtime_error(std::string(argv[2]) + " has no rows");
        bench::QuietLog quiet;
        auto device = bench::makeDevice(0);
        device->InitSetting(korvahost::readSettingsFile(argv[1]));
        pass(*device, rounds, true);  // warms the caches and the level states
        const double stored = pass(*device, rounds, false);
        const double completed = pass(*device, rounds, true);
        const double perRound = (completed - stored) / static_cast<double>(rounds.size());
        std::cerr << "plug-in round: " << static_cast<long long>(perRound * 1e9 + 0.5) << " ns ("
                  << rounds.size() << " rounds)" << std::endl;
    } catch (const std::exception& e) {
        std::cerr << "korva-round-cost: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
