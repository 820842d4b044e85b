#include "tools/korva-host/plot/timeline_plot.h"

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "host/standin/host_call.h"
#include "tools/korva-host/io/output_target.h"
#include "tools/korva-host/log/readable_log.h"
#include "tools/korva-host/plot/axis_ticks.h"
#include "tools/korva-host/plot/gnuplot_script.h"
#include "tools/korva-host/plot/panel_choice.h"
#include "tools/korva-host/plot/timeline_data.h"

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

// A point per round while they stand apart.
constexpr std::uint64_t kRoundsWithPoints = 300;

// "temp1 (°C)", or the key alone.
std::string axisLabel(const AlarmTimeline& timeline, const std::string& key)
{
    const std::string unit = timeline.unitOf(key);
    return unit.empty() ? key : key + " (" + unit + ")";
}

// A threshold level in a panel: the rounds its alarm is raised, shaded behind the readings (an
// object each), and its threshold and recovery value as lines, with a key entry for the shading.
void levelPlots(GnuplotScript& gp, std::vector<GnuplotScript>& plots, const AlarmTimeline& timeline,
                std::size_t track, std::size_t index, const LevelSetting& level, int& objectId,
                bool clock)
{
    const GnuplotLiteral colour = levelColour(level.level);
    for (const auto& [from, to] : shadedSpans(timeline, track, index, clock)) {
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

// Whether a panel's signal has a reading in any round kept.
bool anyReading(const SignalTrack& track)
{
    return std::any_of(track.columns.begin(), track.columns.end(),
                       [](const ColumnReadings& column) { return column.first.given(); });
}

// A panel whose readings all lie on one value, with no threshold line beside them, gets a range
// around it: gnuplot would widen an empty range itself, and warn about it on standard error.
std::optional<std::pair<double, double>> flatRange(const SignalTrack& track)
{
    ColumnReadings all;
    for (const ColumnReadings& column : track.columns) all = ColumnReadings::merged(all, column);
    if (!all.lowest.given() || all.lowest.value != all.highest.value) return std::nullopt;
    const double value = all.lowest.value;
    const double room = std::max(1.0, std::fabs(value) * 0.05);
    return std::make_pair(value - room, value + room);
}

// What a panel shows, and where its data is.
struct PanelPlace {
    std::size_t track;  // into timeline.columns().tracks()
    int block;          // its block of the data file
};

// One panel: the key's readings, and per threshold level its threshold, recovery value and
// the rounds its alarm is raised; in working mode 1 the analog reports.
void panel(GnuplotScript& gp, const AlarmTimeline& timeline, PanelPlace place, int& objectId,
           bool clock, bool points)
{
    const EvaluatedSignals& signals = timeline.signals();
    const SignalTrack& track = timeline.columns().tracks()[place.track];
    std::string title = track.key;
    const auto ids = signals.aiSignals.find(track.key);
    if (signals.mode == kSignalMapMode && ids != signals.aiSignals.end()) {
        title += " (" + ids->second.first + ", " + ids->second.second + ")";
    }
    gp << "set title ";
    gp.text(title) << "\n";
    gp << "set ylabel ";
    gp.text(axisLabel(timeline, track.key)) << "\n";
    gp << "unset object\n";
    std::vector<GnuplotScript> plots(1);
    plots.back() << "'" << kDataFile << "' index " << place.block << " using 1:2"
                 << (points ? GnuplotLiteral(" with linespoints lw 2 pt 7 ps 0.4")
                            : GnuplotLiteral(" with lines lw 1"))
                 << " lc rgb '#222222' title 'reading'";
    const auto levels = signals.thresholds.find(track.key);
    if (levels != signals.thresholds.end()) {
        for (std::size_t level = 0; level < levels->second.size(); ++level) {
            levelPlots(gp, plots, timeline, place.track, level, levels->second[level], objectId,
                       clock);
        }
    }
    if (signals.mode == kSignalMapMode) {
        plots.emplace_back() << "'" << kDataFile << "' index " << place.block
                             << " using 1:3 with points pt 9 ps 1.6 lc rgb '#2ca02c' title "
                                "'analog report'";
    }
    // Without a single reading and without threshold lines gnuplot finds no y-range and draws
    // nothing at all: the panel gets one, and says why it is empty.
    const bool read = anyReading(track);
    const bool empty = !read && plots.size() == 1 + (signals.mode == kSignalMapMode);
    const auto flat = levels == signals.thresholds.end() ? flatRange(track) : std::nullopt;
    if (!read) gp << "set label 1 'no reading' at graph 0.5, graph 0.5 center\n";
    if (empty) gp << "set yrange [0:1]\nunset ytics\n";
    if (flat) {
        gp << "set yrange [" << flat->first << ":" << flat->second << "]\n";
    }
    gp << "plot ";
    for (std::size_t i = 0; i < plots.size(); ++i) {
        if (i) gp << ", \\\n     ";
        gp << plots[i];
    }
    gp << "\n";
    if (!read) gp << "unset label 1\n";
    if (empty) gp << "set autoscale y\nset ytics\n";
    if (flat) gp << "set autoscale y\n";
}

// The x-axis: local clock time when every round has a time, else rounds; ticks readable at
// any length.
void xAxis(GnuplotScript& gp, const AlarmTimeline& timeline, bool clock)
{
    const auto [from, to] = axisRange(timeline, clock);
    if (!clock) {
        const auto& columns = timeline.columns().columns();
        const AxisTicks ticks = roundTicks(columns.empty() ? 1 : columns.front().firstRound,
                                           columns.empty() ? 1 : columns.back().lastRound);
        gp << "set xrange [" << from << ":" << to << "]\n";
        gp << "set xtics " << ticks.first << ", " << ticks.step << "\nset format x '%.0f'\n";
        gp << "set xlabel 'round'\n";
        return;
    }
    const AxisTicks ticks =
        timeTicks(timeline.columns().firstClockX(), timeline.columns().lastClockX());
    auto timeText = [](double seconds) { return standin::shortestDoubleText(seconds); };
    gp << "set xdata time\nset timefmt '%s'\nset xrange [";
    gp.text(timeText(from)) << ":";
    gp.text(timeText(to)) << "]\n";
    gp << "set xtics ";
    gp.text(timeText(ticks.first)) << ", " << ticks.step << "\nset format x ";
    gp.text(ticks.format) << " timedate\nset xlabel ";
    gp.text("local time, " + localTimeText(timeline.firstTime()) + " to " +
            localTimeText(timeline.lastTime()))
        << "\n";
}

// "alarm timeline, working mode 5, 26 rounds", and which signals are drawn when not all are.
std::string drawingTitle(const AlarmTimeline& timeline, std::size_t panels)
{
    const std::uint64_t rounds = timeline.roundCount();
    std::string title = "alarm timeline, working mode " + std::to_string(timeline.signals().mode) +
                        ", " + std::to_string(rounds) + (rounds == 1 ? " round" : " rounds");
    const std::size_t signals = timeline.columns().tracks().size();
    if (panels < signals) title += ", " + drawnSignalsText(panels, signals);
    return title;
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

std::string drawnSignalsText(std::size_t drawn, std::size_t signals)
{
    return "the " + std::to_string(drawn) + " of " + std::to_string(signals) +
           " signals whose alarms changed most";
}

std::string timelineScript(const AlarmTimeline& timeline, bool svg)
{
    const std::vector<std::size_t> drawn = drawnTracks(timeline);
    const int height = 80 + 300 * static_cast<int>(drawn.size());
    const bool clock = timeline.onTheClock();
    const bool points = timeline.roundCount() <= kRoundsWithPoints;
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
    gp << "set key outside right top vertical font ',11'\nset lmargin 12\nset rmargin 50\n";
    gp << "set multiplot layout " << drawn.size() << ",1 title ";
    gp.text(drawingTitle(timeline, drawn.size())) << "\n";
    int objectId = 0;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        panel(gp, timeline, PanelPlace{drawn[i], static_cast<int>(i)}, objectId, clock, points);
    }
    gp << "unset multiplot\n";
    return gp.str();
}

namespace {

// Draws the timeline in `folder` and returns the drawing's path there.
fs::path drawInFolder(const AlarmTimeline& timeline, const fs::path& folder, bool svg)
{
    if (timeline.columns().tracks().empty()) {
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
    told << "timeline drawn: " << outputPath;
    const std::size_t drawn = drawnTracks(timeline).size();
    const std::size_t signals = timeline.columns().tracks().size();
    if (drawn < signals) told << " (" << drawnSignalsText(drawn, signals) << ")";
    told << std::endl;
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
