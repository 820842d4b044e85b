#include "tools/korva-host/commands/run/watch_screen.h"

#include <unistd.h>

#include <algorithm>
#include <map>

#include "tools/korva-host/text/json_text.h"
#include "tools/korva-host/text/readable_text.h"

namespace korvahost {

namespace {

// The events a screen keeps, newest last.
constexpr std::size_t kEventsShown = 12;
// The widest key the readings' column of values is aligned after.
constexpr std::size_t kKeyColumns = 24;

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
        shown_.push_back({key, read ? valueText((*jsonData_)[key]) : "(not read)", read});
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

namespace {

ScreenBlock fixedBlock(std::vector<std::string> lines, int section)
{
    ScreenBlock block;
    block.lines = std::move(lines);
    block.section = section;
    return block;
}

ScreenBlock listBlock(ScreenBlock::Kind kind, std::string title, std::string noun, int section)
{
    ScreenBlock block;
    block.kind = kind;
    block.title = std::move(title);
    block.noun = std::move(noun);
    block.section = section;
    return block;
}

// "  14 levels clear", after the raised ones; nothing when every level is raised.
std::vector<std::string> clearLevelsLine(
    const std::map<std::string, ReadableLog::AlarmLevel>& levels)
{
    if (levels.empty()) return {"  (none evaluated yet)"};
    const auto clear = std::count_if(levels.begin(), levels.end(),
                                     [](const auto& level) { return !level.second.raised; });
    if (clear == 0) return {};
    return {"  " + std::to_string(clear) + (clear == 1 ? " level clear" : " levels clear")};
}

}  // namespace

ScreenBlock WatchScreen::readingsBlock(int section) const
{
    if (shown_.empty()) return fixedBlock({"readings", "  (no round yet)"}, section);
    ScreenBlock readings = listBlock(ScreenBlock::Readings, "readings", "readings", section);
    // The values in a column after the keys; a key wider than kKeyColumns is not padded, so
    // that one long key does not push every value off the screen.
    std::size_t width = 8;
    for (const auto& key : keys_) {
        const std::size_t keyWidth = displayWidth(readableText(key));
        if (keyWidth <= kKeyColumns) width = std::max(width, keyWidth);
    }
    for (const ShownReading& reading : shown_) {
        const auto unit = units_.find(reading.key);
        const bool withUnit = reading.read && unit != units_.end() && !unit->second.empty();
        readings.lines.push_back("  " + padToWidth(readableText(reading.key), width) + "  " +
                                 readableText(reading.value) +
                                 (withUnit ? " " + readableText(unit->second) : ""));
    }
    return readings;
}

void WatchScreen::addAlarmBlocks(int section, std::vector<ScreenBlock>& blocks) const
{
    blocks.push_back(fixedBlock({"alarms"}, section));
    ScreenBlock raised = listBlock(ScreenBlock::Alarms, "", "raised alarm levels", section);
    for (const auto& [name, alarm] : log_.alarmLevels()) {
        if (!alarm.raised) continue;
        raised.lines.push_back("  RAISED " + readableText(alarm.signal) + " " +
                               readableText(alarm.alarmId) + " (level " +
                               std::to_string(alarm.level) + ")");
    }
    blocks.push_back(std::move(raised));
    blocks.push_back(fixedBlock(clearLevelsLine(log_.alarmLevels()), section));
}

ScreenBlock WatchScreen::eventsBlock(int section) const
{
    if (events_.empty()) return fixedBlock({"last events", "  (none yet)"}, section);
    ScreenBlock events = listBlock(ScreenBlock::Events, "last events", "earlier events", section);
    events.keepsLast = true;
    events.wholeNoun = "events";
    // The log's lines are escaped already.
    for (const auto& event : events_) events.lines.push_back("  " + event);
    return events;
}

std::vector<ScreenBlock> WatchScreen::blocks(int section) const
{
    // Its own screen has room between its parts; a site's section has none to spare.
    const bool own = section == 0;
    std::vector<ScreenBlock> blocks;
    std::vector<std::string> header = {"korva-host " + readableText(title_) + ": round " +
                                       std::to_string(round_) + ", " + localTimeText()};
    if (own) header.emplace_back("");
    blocks.push_back(fixedBlock(std::move(header), section));
    blocks.push_back(readingsBlock(section));
    if (own) blocks.push_back(fixedBlock({""}, section));
    addAlarmBlocks(section, blocks);
    if (own) blocks.push_back(fixedBlock({""}, section));
    blocks.push_back(eventsBlock(section));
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
