#include "tools/korva-host/plot/timeline_plot.h"

#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/standin/host_call.h"
#include "tools/korva-host/plot/gnuplot_script.h"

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

// Upper levels in reds, lower in blues; the second level darker.
GnuplotLiteral levelColour(const std::string& level)
{
    if (level == "Up") return "#d62728";
    if (level == "Up2") return "#7f0000";
    if (level == "Low") return "#1f77b4";
    return "#08306b";
}

// The rounds where a level is raised, as [first, last] runs.
std::vector<std::pair<int, int>> raisedRuns(const AlarmTimeline& timeline, const std::string& key,
                                            const std::string& level)
{
    std::vector<std::pair<int, int>> runs;
    for (const TimelineRound& round : timeline.rounds()) {
        const auto found = round.active.find(key);
        const bool raised = found != round.active.end() && found->second.count(level) > 0;
        if (!raised) continue;
        if (!runs.empty() && runs.back().second == round.round - 1) {
            runs.back().second = round.round;
        } else {
            runs.emplace_back(round.round, round.round);
        }
    }
    return runs;
}

// One panel: the key's readings, and per threshold level its threshold, recovery value and
// the rounds its alarm is raised; in working mode 1 the analog reports.
void panel(GnuplotScript& gp, const AlarmTimeline& timeline, const std::string& key,
           std::size_t index, int& objectId)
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
    gp << "unset object\n";
    std::vector<GnuplotScript> plots(1);
    plots.back() << "'" << kDataFile << "' using 1:" << readingColumn
                 << " with linespoints lw 2 pt 7 ps 0.5 lc rgb '#222222' title 'reading'";
    const auto levels = signals.thresholds.find(key);
    if (levels != signals.thresholds.end()) {
        for (const LevelSetting& level : levels->second) {
            const GnuplotLiteral colour = levelColour(level.level);
            for (const auto& [first, last] : raisedRuns(timeline, key, level.level)) {
                gp << "set object " << ++objectId << " rect from " << first - 0.5 << ", graph 0 to "
                   << last + 0.5 << ", graph 1 fc rgb '" << colour
                   << "' fs transparent solid 0.18 noborder behind\n";
            }
            const std::string name = level.level + " " + level.alarmId;
            plots.emplace_back() << level.threshold << " with lines lw 2 lc rgb '" << colour
                                 << "' title ";
            plots.back().text(name + " threshold " + standin::shortestFloatText(level.threshold));
            plots.emplace_back() << level.recovery << " with lines lw 1.5 dt 2 lc rgb '" << colour
                                 << "' title ";
            plots.back().text(name + " recovery " + standin::shortestFloatText(level.recovery));
            plots.emplace_back() << "NaN with boxes fs transparent solid 0.18 noborder lc rgb '"
                                 << colour << "' title ";
            plots.back().text(level.level + " alarm raised");
        }
    }
    if (signals.mode == kSignalMapMode) {
        plots.emplace_back() << "'" << kDataFile << "' using 1:" << readingColumn + 1
                             << " with points pt 9 ps 1.6 lc rgb '#2ca02c' title 'analog report'";
    }
    gp << "plot ";
    for (std::size_t i = 0; i < plots.size(); ++i) {
        if (i) gp << ", \\\n     ";
        gp << plots[i];
    }
    gp << "\n";
}

fs::path scratchFolder()
{
    std::string pattern = (fs::temp_directory_path() / "korva_plot_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("--plot: cannot make a scratch folder: " +
                                 std::string(std::strerror(errno)));
    }
    return pattern;
}

void writeFile(const fs::path& path, const std::string& text)
{
    std::ofstream out(path);
    out << text;
    if (!out) throw std::runtime_error("--plot: cannot write " + path.string());
}

// gnuplot runs in the scratch folder, so that the script names its files without a path.
int runGnuplot(const std::string& program, const fs::path& folder)
{
    std::string script = kScriptFile;
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), script.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        throw std::runtime_error("--plot: cannot start " + program + ": " + std::strerror(spawned));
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

void requireGnuplot()
{
    if (!gnuplotProgram()) {
        throw std::runtime_error(
            "--plot needs gnuplot, which is not on PATH (Debian: apt-get "
            "install gnuplot-nox, or scripts/install-deps.sh as root)");
    }
}

// One line per round; the keys are not written, not even as a comment: a key is any text.
std::string timelineData(const AlarmTimeline& timeline)
{
    const auto keys = timeline.signals().evaluatedKeys();
    std::ostringstream data;
    for (const TimelineRound& round : timeline.rounds()) {
        data << round.round;
        for (const auto& key : keys) {
            const auto reading = round.readings.find(key);
            const std::string text = reading == round.readings.end()
                                         ? "?"
                                         : standin::shortestDoubleText(reading->second);
            data << " " << text << " " << (round.reported.count(key) ? text : "?");
        }
        data << "\n";
    }
    return data.str();
}

std::string timelineScript(const AlarmTimeline& timeline, bool svg)
{
    const auto keys = timeline.signals().evaluatedKeys();
    const int height = 80 + 300 * static_cast<int>(keys.size());
    const int lastRound = timeline.rounds().empty() ? 1 : timeline.rounds().back().round;
    GnuplotScript gp;
    if (svg) {
        gp << "set terminal svg dynamic noenhanced background rgb 'white' font 'sans,11' size 1100,"
           << height << "\nset output '" << kSvgFile << "'\n";
    } else {
        gp << "set terminal pngcairo noenhanced font 'sans,10' size 1100," << height
           << "\nset output '" << kPngFile << "'\n";
    }
    gp << "set datafile missing '?'\n";
    gp << "set xrange [0.5:" << lastRound + 0.5 << "]\n";
    gp << "set xtics 1\nset mxtics 1\n";
    if (lastRound > 30) gp << "set xtics " << (lastRound + 19) / 20 << "\n";
    gp << "set xlabel 'round'\nset grid ytics\nset offsets 0, 0, graph 0.08, graph 0.08\n";
    gp << "set key outside right top vertical font ',9'\nset lmargin 10\nset rmargin 36\n";
    gp << "set multiplot layout " << keys.size() << ",1 title 'alarm timeline, working mode "
       << timeline.signals().mode << ", " << timeline.rounds().size() << " rounds'\n";
    int objectId = 0;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        panel(gp, timeline, keys[i], i, objectId);
    }
    gp << "unset multiplot\n";
    return gp.str();
}

void drawTimeline(const AlarmTimeline& timeline, const std::string& outputPath)
{
    if (timeline.signals().evaluatedKeys().empty()) {
        throw std::runtime_error("--plot: these settings evaluate no signal, nothing to draw");
    }
    const auto program = gnuplotProgram();
    if (!program) requireGnuplot();
    const fs::path folder = scratchFolder();
    struct Removed {
        fs::path folder;
        ~Removed()
        {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        }
    } removed{folder};
    // A drawing left from an earlier run is not mistaken for this one's if gnuplot fails.
    std::error_code error;
    if (fs::is_regular_file(outputPath, error)) fs::remove(outputPath, error);
    const bool svg = isSvg(outputPath);
    writeFile(folder / kDataFile, timelineData(timeline));
    writeFile(folder / kScriptFile, timelineScript(timeline, svg));
    const int status = runGnuplot(*program, folder);
    const fs::path drawn = folder / (svg ? kSvgFile : kPngFile);
    if (status != 0 || !fs::exists(drawn) || fs::file_size(drawn, error) == 0) {
        throw std::runtime_error("--plot: gnuplot did not draw " + outputPath + " (exit status " +
                                 std::to_string(status) + ")");
    }
    fs::copy_file(drawn, outputPath, fs::copy_options::overwrite_existing, error);
    if (error) {
        throw std::runtime_error("--plot: cannot write " + outputPath + ": " + error.message());
    }
}

}  // namespace korvahost
