// korva-bench: the plug-in's cost per polling round, per settings load and per read-out, for
// N signals, next to a floor: the least work a round must do (look each reading up and call
// the host once per level), and the same finding the readings by walking the data in order.

#include <malloc.h>
#include <unistd.h>

#include <fstream>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/bench_site.h"

namespace {

constexpr unsigned kDataId = 5156;

void perSignal(benchmark::State& state, int n)
{
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["per_signal"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * n,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void signalCounts(benchmark::internal::Benchmark* b)
{
    for (int n : {10, 100, 1000, 10000}) {
        b->Arg(n);
    }
}

// Readings that move between rounds, so alarms change state and reports fire.
float shiftOf(benchmark::IterationCount round)
{
    return (round % 2) ? 15.0f : 0.0f;
}

// Times RoundDone alone; the readings written before each round are left out.
void measureRounds(benchmark::State& state, SMDSPDevice& device, int n)
{
    Json::Value& json = bench::jsonData(device);
    benchmark::IterationCount round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bench::storeReadings(json, n, shiftOf(++round));
        state.ResumeTiming();
        device.RoundDone();
    }
    perSignal(state, n);
}

void BM_RoundMode5(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    bench::QuietLog quiet;
    auto device = bench::makeDevice(kDataId);
    device->InitSetting(bench::thresholdSettings(n));
    measureRounds(state, *device, n);
}

void BM_RoundMode1(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    bench::QuietLog quiet;
    auto device = bench::makeDevice(kDataId);
    {
        // AI entries only: a round reads no ALARM entry, and 10,000 of each are past the
        // signal-map readers' bounds.
        bench::SignalMapFolder folder(kDataId, n, true, 0);
        device->InitSetting(bench::modeSettings(1));
    }
    bench::enableAllReports(*static_cast<SPModbus*>(device.get()), n);
    measureRounds(state, *device, n);
}

void BM_RoundMode3(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    bench::QuietLog quiet;
    auto device = bench::makeDevice(kDataId);
    device->InitSetting(bench::modeSettings(3));
    bench::storeReadings(bench::jsonData(*device), n, 0.0f);
    for (auto _ : state) {
        device->RoundDone();
    }
    perSignal(state, n);
}

// The host operation of the floor: does nothing, but is really called.
__attribute__((noinline)) void emptyHostOperation(float reading)
{
    benchmark::DoNotOptimize(reading);
}

// Looks every reading up and calls the empty host operation `calls` times per signal.
void floorRound(benchmark::State& state, int callsPerSignal)
{
    const int n = static_cast<int>(state.range(0));
    Json::Value json(Json::objectValue);
    bench::storeReadings(json, n, 0.0f);
    std::vector<std::string> keys;
    for (int i = 0; i < n; ++i) {
        keys.push_back(bench::signalKey(i));
    }
    for (auto _ : state) {
        for (const std::string& key : keys) {
            const Json::Value* reading = json.find(key.data(), key.data() + key.size());
            if (reading != nullptr && reading->isNumeric()) {
                const float value = reading->asFloat();
                for (int call = 0; call < callsPerSignal; ++call) {
                    emptyHostOperation(value);
                }
            }
        }
    }
    perSignal(state, n);
}

// The same, finding the readings by walking the JSON object in the order of its keys, the way
// both working modes find them while their maps name most of the readings.
void walkedFloorRound(benchmark::State& state, int callsPerSignal)
{
    const int n = static_cast<int>(state.range(0));
    Json::Value json(Json::objectValue);
    bench::storeReadings(json, n, 0.0f);
    for (auto _ : state) {
        const auto end = json.end();
        for (auto reading = json.begin(); reading != end; ++reading) {
            if (reading->isNumeric()) {
                const float value = reading->asFloat();
                for (int call = 0; call < callsPerSignal; ++call) {
                    emptyHostOperation(value);
                }
            }
        }
    }
    perSignal(state, n);
}
void BM_WalkedFloorMode5(benchmark::State& state)
{
    walkedFloorRound(state, 4);
}
void BM_WalkedFloorMode1(benchmark::State& state)
{
    walkedFloorRound(state, 2);
}

// Working mode 5 makes one host call per level (four); working mode 1 two per signal.
void BM_FloorMode5(benchmark::State& state)
{
    floorRound(state, 4);
}
void BM_FloorMode1(benchmark::State& state)
{
    floorRound(state, 2);
}

void initSettingFromFile(benchmark::State& state, bool yaml)
{
    const int n = static_cast<int>(state.range(0));
    bench::QuietLog quiet;
    bench::SignalMapFolder folder(kDataId, n, yaml);
    const Json::Value settings = bench::modeSettings(1);
    for (auto _ : state) {
        state.PauseTiming();
        auto device = bench::makeDevice(kDataId);
        state.ResumeTiming();
        device->InitSetting(settings);
        state.PauseTiming();
        device.reset();
        state.ResumeTiming();
    }
    perSignal(state, n);
}

void BM_InitSettingYaml(benchmark::State& state)
{
    initSettingFromFile(state, true);
}
void BM_InitSettingIni(benchmark::State& state)
{
    initSettingFromFile(state, false);
}

void BM_InitSettingThresholds(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    bench::QuietLog quiet;
    auto device = bench::makeDevice(kDataId);
    const Json::Value settings = bench::thresholdSettings(n);
    for (auto _ : state) {
        device->InitSetting(settings);
    }
    perSignal(state, n);
}

void BM_JsonText801(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    bench::QuietLog quiet;
    auto device = bench::makeDevice(kDataId);
    bench::storeReadings(bench::jsonData(*device), n, 0.0f);
    std::vector<char> out(64 + static_cast<std::size_t>(n) * 64);
    int outLen = 0;
    for (auto _ : state) {
        const int result = device->DeviceIoControl(korva_control::kJsonText, nullptr, 0, out.data(),
                                                   static_cast<int>(out.size()), outLen);
        benchmark::DoNotOptimize(result);
    }
    perSignal(state, n);
}

// Heap in use by the process, in bytes.
double heapInUse()
{
    return static_cast<double>(mallinfo2().uordblks);
}

// Resident size of the process, in bytes.
double residentSize()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// What one device with 1,000 signals holds once set up and polled: its maps, its JSON data
// with a reading per signal, and in working mode 1 the host's report settings.
void BM_DeviceMemory(benchmark::State& state)
{
    const int mode = static_cast<int>(state.range(0));
    const int n = 1000;
    bench::QuietLog quiet;
    double heap = 0;
    double resident = 0;
    for (auto _ : state) {
        const double heapBefore = heapInUse();
        const double residentBefore = residentSize();
        auto device = bench::makeDevice(kDataId);
        if (mode == 1) {
            bench::SignalMapFolder folder(kDataId, n, true);
            device->InitSetting(bench::modeSettings(1));
            bench::enableAllReports(*static_cast<SPModbus*>(device.get()), n);
        } else {
            device->InitSetting(bench::thresholdSettings(n));
        }
        Json::Value& json = bench::jsonData(*device);
        for (int round = 0; round < 10; ++round) {
            bench::storeReadings(json, n, shiftOf(round));
            device->RoundDone();
        }
        heap = heapInUse() - heapBefore;
        resident = residentSize() - residentBefore;
    }
    state.counters["heap_KiB"] = heap / 1024;
    state.counters["rss_growth_KiB"] = resident / 1024;
}

}  // namespace

BENCHMARK(BM_DeviceMemory)->Arg(1)->Arg(5)->Iterations(1);
BENCHMARK(BM_FloorMode5)->Apply(signalCounts);
BENCHMARK(BM_RoundMode5)->Apply(signalCounts);
BENCHMARK(BM_WalkedFloorMode5)->Apply(signalCounts);
BENCHMARK(BM_FloorMode1)->Apply(signalCounts);
BENCHMARK(BM_RoundMode1)->Apply(signalCounts);
BENCHMARK(BM_WalkedFloorMode1)->Apply(signalCounts);
BENCHMARK(BM_RoundMode3)->Apply(signalCounts);
// A signal-map file of 10,000 signals and alarms is past the readers' bounds (some 12,000
// entries of real length): they stop at 1,000.
void signalMapCounts(benchmark::internal::Benchmark* b)
{
    for (int n : {10, 100, 1000}) {
        b->Arg(n);
    }
}
BENCHMARK(BM_InitSettingYaml)->Apply(signalMapCounts);
BENCHMARK(BM_InitSettingIni)->Apply(signalMapCounts);
BENCHMARK(BM_InitSettingThresholds)->Apply(signalCounts);
BENCHMARK(BM_JsonText801)->Apply(signalCounts);

BENCHMARK_MAIN();
