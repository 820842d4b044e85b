#include "tools/korva-host/plot/timeline_plot.h"

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/standin/host_call.h"
#include "tools/korva-host/io/output_target.h"
#include "tools/korva-host/log/readable_log.h"
#include "tools/korva-host/plot/axis_ticks.h"
#include "tools/korva-host/plot/gnuplot_script.h"
#include "tools/korva-host/plot/thinned_rounds.h"

extern char** environ;

namespace korvahost {

namespace {

namespace fs = std::filesystem;

// The files in the scratch folder gnuplot runs in.
constexpr char kDataFile[] = "timeline.dat";
constexpr char kScriptFile[] = "timeline.gp";
constexpr char kSvgFile[] = "timeline.svg";
constexpr char kPngFile[] = "timeline.png";

std::optional<std::string> gnuplotProgram()
{
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const fs::path candidate = fs::path(folder.empty() ? "." : folder) / "gnuplot";
        if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return std::nullopt;
}

// Each level differs from the others in lightness as well as hue, so that it reads in grey
// and to colour-blind eyes: upper levels warm, lower ones cool, the first level light and the
// second dark.
GnuplotLiteral levelColour(const std::string& level)
{
    if (level == "Up") return "#e69f00";
    if (level == "Up2") return "#8c1010";
    if (level == "Low") return "#56b4e9";
    return "#1a3a8f";
}

constexpr std::size_t kRoundsWithPoints = 300;

// Where round i sits on the x-axis: its local clock time, or its round number.
double xOf(const AlarmTimeline& timeline, std::size_t i, bool clock)
{
    const TimelineRound& round = timeline.rounds()[i];
    return clock ? localSeconds(*round.time) + round.millisecond / 1000.0 : round.round;
}

// The indexes of the rounds where a level is raised, as [first, last] runs.
std::vector<std::pair<std::size_t, std::size_t>> raisedRuns(const AlarmTimeline& timeline,
                                                            const std::string& key,
                                                            const std::string& level)
{
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    const auto& rounds = timeline.rounds();
    for (std::size_t i = 0; i < rounds.size(); ++i) {
        const auto found = rounds[i].raised->find(key);
        const bool raised = found != rounds[i].raised->end() && found->second.count(level) > 0;
        if (!raised) continue;
        if (!runs.empty() && runs.back().second + 1 == i) {
            runs.back().second = i;
        } else {
            runs.emplace_back(i, i);
        }
    }
    return runs;
}

// The stretch of the x-axis a run of raised rounds covers: on the clock from the round that
// raised the alarm to the one that cleared it (or one interval on, at the end); by round, each
// round's own width.
std::pair<double, double> runSpan(const AlarmTimeline& timeline, std::size_t first,
                                  std::size_t last, bool clock)
{
    if (!clock) return {xOf(timeline, first, false) - 0.5, xOf(timeline, last, false) + 0.5};
    const std::size_t count = timeline.rounds().size();
    if (last + 1 < count) return {xOf(timeline, first, true), xOf(timeline, last + 1, true)};
    const double interval =
        last > 0 ? xOf(timeline, last, true) - xOf(timeline, last - 1, true) : 0;
    return {xOf(timeline, first, true), xOf(timeline, last, true) + interval};
}

// "temp1 (°C)", or the key alone.
std::string axisLabel(const AlarmTimeline& timeline, const std::string& key)
{
    const std::string unit = timeline.unitOf(key);
    return unit.empty() ? key : key + " (" + unit + ")";
}

// A raised run is shaded at least this part of the x-axis wide (a few pixels), so that an
// alarm of one round in a recording of months still shows.
constexpr double kNarrowestShading = 0.004;

// The stretch of the x-axis drawn: the rounds' numbers with half a round either side, or their
// clock times with a hundredth of the span either side.
std::pair<double, double> axisRange(const AlarmTimeline& timeline, bool clock)
{
    const auto& rounds = timeline.rounds();
    if (!clock) {
        const int first = rounds.empty() ? 1 : rounds.front().round;
        const int last = rounds.empty() ? 1 : rounds.back().round;
        return {first - 0.5, last + 0.5};
    }
    const double from = xOf(timeline, 0, true);
    const double to = xOf(timeline, rounds.size() - 1, true);
    const double pad = (to - from) / 100;
    return {from - pad, to + pad};
}

// The stretches shaded for a level's raised runs: each at least kNarrowestShading of the axis
// wide from where it starts, and those that then overlap joined, so that the shading of a
// level that is raised again and again has one lightness, not a darker one where it stacks.
std::vector<std::pair<double, double>> shadedSpans(const AlarmTimeline& timeline,
                                                   const std::string& key, const std::string& level,
                                                   bool clock)
{
    const auto [axisFrom, axisTo] = axisRange(timeline, clock);
    const double narrowest = (axisTo - axisFrom) * kNarrowestShading;
    std::vector<std::pair<double, double>> spans;
    for (const auto& [first, last] : raisedRuns(timeline, key, level)) {
        auto [from, to] = runSpan(timeline, first, last, clock);
        to = std::max(to, from + narrowest);
        if (!spans.empty() && from <= spans.back().second) {
            spans.back().second = std::max(spans.back().second, to);
        } else {
            spans.emplace_back(from, to);
        }
    }
    return spans;
}

// A threshold level in a panel: the rounds its alarm is raised, shaded behind the readings (an
// object each), and its threshold and recovery value as lines, with a key entry for the shading.
void levelPlots(GnuplotScript& gp, std::vector<GnuplotScript>& plots, const AlarmTimeline& timeline,
                const std::string& key, const LevelSetting& level, int& objectId, bool clock)
{
    const GnuplotLiteral colour = levelColour(level.level);
    for (const auto& [from, to] : shadedSpans(timeline, key, level.level, clock)) {
        gp << "set object " << ++objectId << " rect from ";
        if (clock) {
            gp.text(standin::shortestDoubleText(from)) << ", graph 0 to ";
            gp.text(standin::shortestDoubleText(to));
        } else {
            gp << from << ", graph 0 to " << to;
        }
        gp << ", graph 1 fc rgb '" << colour << "' fs transparent solid 0.22 noborder behind\n";
    }
    const std::string name =
        level.level + " (level " + std::to_string(level.alarmLevel) + ") " + level.alarmId;
    plots.emplace_back() << level.threshold << " with lines lw 2 lc rgb '" << colour << "' title ";
    plots.back().text(name + " threshold " + standin::shortestFloatText(level.threshold));
    plots.emplace_back() << level.recovery << " with lines lw 1.5 dt 2 lc rgb '" << colour
                         << "' title ";
    plots.back().text(name + " recovery " + standin::shortestFloatText(level.recovery));
    plots.emplace_back() << "NaN with boxes fs transparent solid 0.22 noborder lc rgb '" << colour
                         << "' title ";
    plots.back().text(level.level + " (level " + std::to_string(level.alarmLevel) +
                      ") alarm raised");
}

// One panel: the key's readings, and per threshold level its threshold, recovery value and
// the rounds its alarm is raised; in working mode 1 the analog reports.
void panel(GnuplotScript& gp, const AlarmTimeline& timeline, const std::string& key,
           std::size_t index, int& objectId, bool clock, bool points)
{
    const EvaluatedSignals& signals = timeline.signals();
    const int readingColumn = 2 + 2 * static_cast<int>(index);
    std::string title = key;
    if (signals.mode == kSignalMapMode) {
        const auto& ids = signals.aiSignals.at(key);
        title += " (" + ids.first + ", " + ids.second + ")";
    }
    gp << "set title ";
    gp.text(title) << "\n";
    gp << "set ylabel ";
    gp.text(axisLabel(timeline, key)) << "\n";
    gp << "unset object\n";
    std::vector<GnuplotScript> plots(1);
    plots.back() << "'" << kDataFile << "' using 1:" << readingColumn
                 << (points ? GnuplotLiteral(" with linespoints lw 2 pt 7 ps 0.4")
                            : GnuplotLiteral(" with lines lw 1"))
                 << " lc rgb '#222222' title 'reading'";
    const auto levels = signals.thresholds.find(key);
    if (levels != signals.thresholds.end()) {
        for (const LevelSetting& level : levels->second) {
            levelPlots(gp, plots, timeline, key, level, objectId, clock);
        }
    }
    if (signals.mode == kSignalMapMode) {
        plots.emplace_back() << "'" << kDataFile << "' using 1:" << readingColumn + 1
                             << " with points pt 9 ps 1.6 lc rgb '#2ca02c' title 'analog report'";
    }
    // Without a single reading and without threshold lines gnuplot finds no y-range and draws
    // nothing at all: the panel gets one, and says why it is empty.
    const bool anyReading =
        std::any_of(timeline.rounds().begin(), timeline.rounds().end(),
                    [&key](const TimelineRound& round) { return round.readings.count(key) > 0; });
    const bool empty = !anyReading && plots.size() == 1 + (signals.mode == kSignalMapMode);
    if (!anyReading) gp << "set label 1 'no reading' at graph 0.5, graph 0.5 center\n";
    if (empty) gp << "set yrange [0:1]\nunset ytics\n";
    gp << "plot ";
    for (std::size_t i = 0; i < plots.size(); ++i) {
        if (i) gp << ", \\\n     ";
        gp << plots[i];
    }
    gp << "\n";
    if (!anyReading) gp << "unset label 1\n";
    if (empty) gp << "set autoscale y\nset ytics\n";
}

// The x-axis: local clock time when every round has a time, else rounds; ticks readable at
// any length.
void xAxis(GnuplotScript& gp, const AlarmTimeline& timeline, bool clock)
{
    const auto& rounds = timeline.rounds();
    const auto [from, to] = axisRange(timeline, clock);
    if (!clock) {
        const AxisTicks ticks = roundTicks(rounds.empty() ? 1 : rounds.front().round,
                                           rounds.empty() ? 1 : rounds.back().round);
        gp << "set xrange [" << from << ":" << to << "]\n";
        gp << "set xtics " << ticks.first << ", " << ticks.step << "\nset format x '%.0f'\n";
        gp << "set xlabel 'round'\n";
        return;
    }
    const AxisTicks ticks =
        timeTicks(xOf(timeline, 0, true), xOf(timeline, rounds.size() - 1, true));
    auto timeText = [](double seconds) { return standin::shortestDoubleText(seconds); };
    gp << "set xdata time\nset timefmt '%s'\nset xrange [";
    gp.text(timeText(from)) << ":";
    gp.text(timeText(to)) << "]\n";
    gp << "set xtics ";
    gp.text(timeText(ticks.first)) << ", " << ticks.step << "\nset format x ";
    gp.text(ticks.format) << " timedate\nset xlabel ";
    gp.text("local time, " + localTimeText(*rounds.front().time) + " to " +
            localTimeText(*rounds.back().time))
        << "\n";
}

fs::path scratchFolder()
{
    std::string pattern = (fs::temp_directory_path() / "korva_plot_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a scratch folder: " +
                                 std::string(std::strerror(errno)));
    }
    return pattern;
}

void writeFile(const fs::path& path, const std::string& text)
{
    std::ofstream out(path);
    out << text;
    out.close();
    if (!out) {
        throw std::runtime_error("cannot write " + path.string() + ": " + std::strerror(errno));
    }
}

std::string readWhole(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in) throw std::runtime_error("cannot read the drawing " + path.string());
    return text.str();
}

// gnuplot runs in the scratch folder, so that the script names its files without a path.
int runGnuplot(const std::string& program, const fs::path& folder)
{
    std::string script = kScriptFile;
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), script.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    // korva-host ignores SIGPIPE (main.cpp); gnuplot gets the default back, as from a shell.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        throw std::runtime_error("cannot start " + program + ": " + std::strerror(spawned));
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool isSvg(const std::string& path)
{
    return path.size() >= 4 && path.compare(path.size() - 4, 4, ".svg") == 0;
}

}  // namespace

bool haveGnuplot()
{
    return gnuplotProgram().has_value();
}

void requireGnuplot()
{
    if (!gnuplotProgram()) {
        throw std::runtime_error(
            "--plot needs gnuplot, which is not on PATH (Debian: apt-get "
            "install gnuplot-nox, or scripts/install-deps.sh as root)");
    }
}

// One line per drawn round; the keys are not written, not even as a comment: a key is any
// text. NaN (no reading) breaks the line drawn through the readings.
std::string timelineData(const AlarmTimeline& timeline)
{
    const auto keys = timeline.signals().evaluatedKeys();
    const bool clock = timeline.onTheClock();
    std::ostringstream data;
    for (const std::size_t i : roundsToDraw(timeline)) {
        const TimelineRound& round = timeline.rounds()[i];
        data << standin::shortestDoubleText(xOf(timeline, i, clock));
        for (const auto& key : keys) {
            const auto reading = round.readings.find(key);
            const std::string text = reading == round.readings.end()
                                         ? "NaN"
                                         : standin::shortestDoubleText(reading->second);
            data << " " << text << " " << (round.reported.count(key) ? text : "NaN");
        }
        data << "\n";
    }
    return data.str();
}

std::string timelineScript(const AlarmTimeline& timeline, bool svg)
{
    const auto keys = timeline.signals().evaluatedKeys();
    const int height = 80 + 300 * static_cast<int>(keys.size());
    const bool clock = timeline.onTheClock();
    // A point per round while they stand apart.
    const bool points = roundsToDraw(timeline).size() <= kRoundsWithPoints;
    GnuplotScript gp;
    if (svg) {
        gp << "set terminal svg dynamic noenhanced background rgb 'white' font 'sans,11' size 1100,"
           << height << "\nset output '" << kSvgFile << "'\n";
    } else {
        gp << "set terminal pngcairo noenhanced font 'sans,10' size 1100," << height
           << "\nset output '" << kPngFile << "'\n";
    }
    xAxis(gp, timeline, clock);
    gp << "set mxtics 1\nset grid xtics ytics\nset offsets 0, 0, graph 0.08, graph 0.08\n";
    gp << "set key outside right top vertical font ',9'\nset lmargin 12\nset rmargin 44\n";
    gp << "set multiplot layout " << keys.size() << ",1 title 'alarm timeline, working mode "
       << timeline.signals().mode << ", " << timeline.rounds().size();
    if (timeline.rounds().size() == 1) {
        gp << " round'\n";
    } else {
        gp << " rounds'\n";
    }
    int objectId = 0;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        panel(gp, timeline, keys[i], i, objectId, clock, points);
    }
    gp << "unset multiplot\n";
    return gp.str();
}

namespace {

// Draws the timeline in `folder` and returns the drawing's path there.
fs::path drawInFolder(const AlarmTimeline& timeline, const fs::path& folder, bool svg)
{
    if (timeline.signals().evaluatedKeys().empty()) {
        throw std::runtime_error("these settings evaluate no signal, nothing to draw");
    }
    const auto program = gnuplotProgram();
    if (!program) requireGnuplot();
    writeFile(folder / kDataFile, timelineData(timeline));
    writeFile(folder / kScriptFile, timelineScript(timeline, svg));
    const int status = runGnuplot(*program, folder);
    fs::path drawn = folder / (svg ? kSvgFile : kPngFile);
    std::error_code error;
    if (status != 0 || !fs::exists(drawn) || fs::file_size(drawn, error) == 0) {
        throw std::runtime_error("gnuplot did not draw the timeline (exit status " +
                                 std::to_string(status) + ")");
    }
    return drawn;
}

struct ScratchFolder {
    fs::path path = scratchFolder();
    ~ScratchFolder()
    {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

}  // namespace

void drawTimeline(const AlarmTimeline& timeline, const std::string& outputPath, std::ostream& told)
{
    // Drawn whole first: a drawing that fails leaves the file as it was, and the run fails.
    std::string drawing;
    try {
        const ScratchFolder folder;
        drawing = readWhole(drawInFolder(timeline, folder.path, isSvg(outputPath)));
    } catch (const std::runtime_error& e) {
        throw std::runtime_error("--plot: " + std::string(e.what()));
    }
    writeOutputFile("--plot", outputPath, drawing);
    told << "timeline drawn: " << outputPath << std::endl;
}

std::string timelineSvg(const AlarmTimeline& timeline)
{
    const ScratchFolder folder;
    std::ifstream in(drawInFolder(timeline, folder.path, true));
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace korvahost
