/*
 * Shows a run as a full terminal screen that is repainted after each round, command or note. Every
 * callback goes first to an inner readable log, which writes into a string stream instead of the
 * terminal. redraw() empties that stream, keeps the latest events and paints the readings, alarms
 * and events anew. printSummary() repeats the last screen, with the summary, on the ordinary
 * screen.
 */
#include "tools/korva-host/run/watch_screen.h"

#include <algorithm>
#include <iomanip>

#include "tools/korva-host/json_text.h"
#include "tools/korva-host/readable_text.h"

namespace korvahost {

namespace {

// The events a screen keeps, newest last.
constexpr std::size_t kEventsShown = 12;

// Cursor home, clear to the end of the screen.
constexpr const char* kRedraw = "\x1b[H\x1b[J";
// The alternate screen buffer (xterm's, as tmux, screen and the Linux console have it), and back.
constexpr const char* kEnterAlternateScreen = "\x1b[?1049h";
constexpr const char* kLeaveAlternateScreen = "\x1b[?1049l";

// Relies on the wording of the readable log: if either phrase changes there, round lines would
// crowd the real events out of the list.
bool isEvent(const std::string& line)
{
    // A round's outcome and readings are the table; everything else is an event.
    return line.find(": block published, ") == std::string::npos &&
           line.find(": readings: ") == std::string::npos;
}

// A float held as a double shows stray digits (0.1f becomes 0.10000000149), so it is narrowed back
// before it becomes text.
std::string valueText(const Json::Value& value)
{
    return value.isDouble() ? jsonFloat(value.asFloat()) : jsonText(value);
}

}  // namespace

WatchScreen::WatchScreen(std::ostream& terminal, std::string title)
    : terminal_(terminal), title_(std::move(title)), log_(captured_)
{
}

WatchScreen::WatchScreen(std::ostream& terminal, std::string title, const std::string& device)
    : terminal_(terminal), title_(std::move(title)), log_(captured_, device)
{
}

void WatchScreen::readingsFrom(const Json::Value& jsonData, const std::vector<std::string>& keys)
{
    // Only the address is kept, so the JSON data must outlive the last roundEnded; the keys are
    // copied.
    jsonData_ = &jsonData;
    keys_ = keys;
    log_.readingsFrom(jsonData, keys);
}

void WatchScreen::roundStarted(int round)
{
    // No redraw here: the new number appears with the next repaint.
    round_ = round;
    log_.roundStarted(round);
}

void WatchScreen::roundEnded(int round, const standin::RoundOutcome& outcome)
{
    log_.roundEnded(round, outcome);
    // The values as they stand now: the JSON data goes with the device, before the summary.
    shown_.clear();
    for (const auto& key : keys_) {
        // The key must be among those read in this very round: a value left in the JSON data by an
        // earlier one shows as "(not read)".
        const bool read = std::find(outcome.readKeys.begin(), outcome.readKeys.end(), key) !=
                              outcome.readKeys.end() &&
                          jsonData_ != nullptr && jsonData_->isMember(key);
        shown_.emplace_back(key, read ? valueText((*jsonData_)[key]) : "(not read)");
    }
    redraw();
}

void WatchScreen::writeDone(const IoctlOutcome& command, const WriteResult& result)
{
    log_.writeDone(command, result);
    redraw();
}

void WatchScreen::statusDone(const IoctlOutcome& command, int status)
{
    log_.statusDone(command, status);
    redraw();
}

void WatchScreen::jsonDone(const IoctlOutcome& command, const std::string& text)
{
    log_.jsonDone(command, text);
    redraw();
}

void WatchScreen::note(const std::string& text)
{
    log_.note(text);
    redraw();
}

void WatchScreen::info(const std::string& text)
{
    log_.info(text);
    redraw();
}

void WatchScreen::redraw()
{
    std::istringstream lines(captured_.str());
    // Emptied once taken, or the next redraw would add the same events again.
    captured_.str("");
    for (std::string line; std::getline(lines, line);) {
        if (!isEvent(line)) continue;
        events_.push_back(line);
        // The thirteenth event pushes out the oldest.
        if (events_.size() > kEventsShown) events_.pop_front();
    }
    // Entered at the first redraw only; the flag also tells leaveAlternateScreen whether there is
    // anything to undo.
    if (!onAlternateScreen_) {
        terminal_ << kEnterAlternateScreen;
        onAlternateScreen_ = true;
    }
    terminal_ << kRedraw << screenText() << std::flush;
}

std::string WatchScreen::screenText() const
{
    std::ostringstream screen;
    screen << "korva-host " << readableText(title_) << ": round " << round_ << ", "
           << localTimeText() << "\n\nreadings\n";
    // The column is at least 8 wide and grows to the longest key as printed, escapes included.
    std::size_t width = 8;
    for (const auto& key : keys_) width = std::max(width, readableText(key).size());
    if (shown_.empty()) screen << "  (no round yet)\n";
    for (const auto& [key, value] : shown_) {
        screen << "  " << std::left << std::setw(static_cast<int>(width)) << readableText(key)
               << "  " << readableText(value) << "\n";
    }
    screen << "\nalarms\n";
    if (log_.alarmLevels().empty()) screen << "  (none evaluated yet)\n";
    for (const auto& [name, alarm] : log_.alarmLevels()) {
        screen << "  " << (alarm.raised ? "RAISED " : "clear  ") << readableText(alarm.signal)
               << " " << readableText(alarm.alarmId) << " (level " << alarm.level << ")\n";
    }
    screen << "\nlast events\n";
    if (events_.empty()) screen << "  (none yet)\n";
    // The log's lines are escaped already.
    for (const auto& event : events_) screen << "  " << event << "\n";
    return screen.str();
}

void WatchScreen::leaveAlternateScreen()
{
    // Makes a second call harmless: the destructor calls this again after printSummary.
    if (!onAlternateScreen_) return;
    terminal_ << kLeaveAlternateScreen << std::flush;
    onAlternateScreen_ = false;
}

WatchScreen::~WatchScreen()
{
    // Gives the user's screen back even when the run ends by an exception, without a summary.
    leaveAlternateScreen();
}

void WatchScreen::printSummary()
{
    // Drains the pending lines into the events first, so that summaryText finds only the summary.
    // The alternate screen is left before printing, because what is written there vanishes with
    // it.
    redraw();
    leaveAlternateScreen();
    const std::string summary = summaryText();
    terminal_ << screenText() << summary << std::flush;
}

std::string WatchScreen::summaryText()
{
    log_.printSummary();
    std::string text = captured_.str();
    // Cleared so that a later redraw does not take the summary's lines for events.
    captured_.str("");
    return text;
}

}  // namespace korvahost
