#include "tools/korva-host/commands/run/watch_screen.h"

#include <unistd.h>

#include <algorithm>

#include "tools/korva-host/text/json_text.h"
#include "tools/korva-host/text/readable_text.h"

namespace korvahost {

namespace {

// The events a screen keeps, newest last.
constexpr std::size_t kEventsShown = 12;

// Cursor home, clear to the end of the screen.
constexpr const char* kRedraw = "\x1b[H\x1b[J";
// The alternate screen buffer (xterm's, as tmux, screen and the Linux console have it), and back.
constexpr const char* kEnterAlternateScreen = "\x1b[?1049h";
constexpr const char* kLeaveAlternateScreen = "\x1b[?1049l";

bool isEvent(const std::string& line)
{
    // A round's outcome and readings are the table; everything else is an event.
    return line.find(": block published, ") == std::string::npos &&
           line.find(": readings: ") == std::string::npos;
}

std::string valueText(const Json::Value& value)
{
    return value.isDouble() ? jsonFloat(value.asFloat()) : jsonText(value);
}

}  // namespace

WatchScreen::WatchScreen(std::ostream& terminal, std::string title)
    : terminal_(terminal),
      title_(std::move(title)),
      log_(captured_),
      terminalSize_(std::make_unique<TerminalSizeWatch>(STDOUT_FILENO))
{
}

WatchScreen::WatchScreen(std::ostream& terminal, std::string title, const std::string& device)
    : terminal_(terminal), title_(std::move(title)), log_(captured_, device)
{
}

void WatchScreen::readingsFrom(const Json::Value& jsonData, const std::vector<std::string>& keys)
{
    jsonData_ = &jsonData;
    keys_ = keys;
    log_.readingsFrom(jsonData, keys);
}

void WatchScreen::roundStarted(int round)
{
    round_ = round;
    log_.roundStarted(round);
}

void WatchScreen::roundEnded(int round, const standin::RoundOutcome& outcome)
{
    log_.roundEnded(round, outcome);
    // The values as they stand now: the JSON data goes with the device, before the summary.
    shown_.clear();
    for (const auto& key : keys_) {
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
    captured_.str("");
    for (std::string line; std::getline(lines, line);) {
        if (!isEvent(line)) continue;
        events_.push_back(line);
        if (events_.size() > kEventsShown) events_.pop_front();
    }
    if (!onAlternateScreen_) {
        terminal_ << kEnterAlternateScreen;
        onAlternateScreen_ = true;
    }
    // Cut to the terminal, so that it never scrolls: what scrolls is not redrawn in place.
    const TerminalSize size = terminalSize_ ? terminalSize_->size() : TerminalSize{};
    terminal_ << kRedraw << fittedScreen(blocks(), size) << std::flush;
}

std::vector<ScreenBlock> WatchScreen::blocks() const
{
    std::vector<ScreenBlock> blocks;
    blocks.push_back({ScreenBlock::Fixed,
                      {"korva-host " + readableText(title_) + ": round " + std::to_string(round_) +
                           ", " + localTimeText(),
                       "", "readings"},
                      "",
                      false});
    ScreenBlock readings{ScreenBlock::Readings, {}, "readings", false};
    std::size_t width = 8;
    for (const auto& key : keys_) width = std::max(width, displayWidth(readableText(key)));
    if (shown_.empty()) readings.lines.emplace_back("  (no round yet)");
    for (const auto& [key, value] : shown_) {
        readings.lines.push_back("  " + padToWidth(readableText(key), width) + "  " +
                                 readableText(value));
    }
    blocks.push_back(std::move(readings));
    blocks.push_back({ScreenBlock::Fixed, {"", "alarms"}, "", false});
    ScreenBlock alarms{ScreenBlock::Alarms, {}, "alarm levels", false};
    if (log_.alarmLevels().empty()) alarms.lines.emplace_back("  (none evaluated yet)");
    for (const auto& [name, alarm] : log_.alarmLevels()) {
        alarms.lines.push_back(std::string("  ") + (alarm.raised ? "RAISED " : "clear  ") +
                               readableText(alarm.signal) + " " + readableText(alarm.alarmId) +
                               " (level " + std::to_string(alarm.level) + ")");
    }
    blocks.push_back(std::move(alarms));
    blocks.push_back({ScreenBlock::Fixed, {"", "last events"}, "", false});
    ScreenBlock events{ScreenBlock::Events, {}, "earlier events", true};
    if (events_.empty()) events.lines.emplace_back("  (none yet)");
    // The log's lines are escaped already.
    for (const auto& event : events_) events.lines.push_back("  " + event);
    blocks.push_back(std::move(events));
    return blocks;
}

void WatchScreen::leaveAlternateScreen()
{
    if (!onAlternateScreen_) return;
    terminal_ << kLeaveAlternateScreen << std::flush;
    onAlternateScreen_ = false;
}

WatchScreen::~WatchScreen()
{
    leaveAlternateScreen();
}

void WatchScreen::printSummary()
{
    redraw();
    leaveAlternateScreen();
    const std::string summary = summaryText();
    // The normal screen scrolls: the last screen is printed whole.
    terminal_ << text() << summary << std::flush;
}

std::string WatchScreen::summaryText()
{
    log_.printSummary();
    std::string text = captured_.str();
    captured_.str("");
    return text;
}

}  // namespace korvahost
