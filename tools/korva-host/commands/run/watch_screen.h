#pragma once
// run --watch on a terminal: the screen is redrawn in place after every round and command, with
// the current readings and their units, the raised alarm levels and how many are clear, and the
// last events, instead of a line per event scrolling by. The events are the readable log's own
// lines, kept on the side. Plain ANSI: the terminal's alternate screen (so that what was printed
// before it, check's warnings, is still there after it), and on it home, clear to the end, draw. At
// the end the last screen and the summary are printed on the normal screen, where they stay.

#include <deque>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tools/korva-host/commands/run/screen_fit.h"
#include "tools/korva-host/log/readable_log.h"
#include "tools/korva-host/log/run_presenter.h"

namespace korvahost {

class WatchScreen : public RunPresenter {
public:
    // The title names what is polled ("run --settings settings.json --simulate").
    WatchScreen(std::ostream& terminal, std::string title);
    // The screen of one device of a site (site_watch.h): its log names the device and is not
    // installed as the host observer; the site hands it the device's host calls.
    WatchScreen(std::ostream& terminal, std::string title, const std::string& device);
    // Leaves the alternate screen, also when the run ends in an error.
    ~WatchScreen() override;
    WatchScreen(const WatchScreen&) = delete;
    WatchScreen& operator=(const WatchScreen&) = delete;

    void roundStarted(int round) override;
    void roundEnded(int round, const standin::RoundOutcome& outcome) override;
    bool judgesWrites() const override { return true; }
    void writeDone(const IoctlOutcome& command, const WriteResult& result) override;
    void statusDone(const IoctlOutcome& command, int status) override;
    void jsonDone(const IoctlOutcome& command, const std::string& text) override;
    void note(const std::string& text) override;
    void info(const std::string& text) override;
    void framesFrom(FrameTap* tap) override { log_.framesFrom(tap); }
    void wirePlanned(double ms) override { log_.wirePlanned(ms); }
    void readingsFrom(const Json::Value& jsonData, const std::vector<std::string>& keys) override;
    void readingUnits(const std::map<std::string, std::string>& units) override { units_ = units; }
    standin::HostObserver* hostObserver() override { return &log_; }

    // The last screen on the normal screen, then the summary (with the line's timing).
    void printSummary();
    // The screen's text as it stands, without the codes that place it.
    std::string text() const { return screenText(blocks()); }
    // The screen as blocks, for cutting it to the terminal (screen_fit.h): its own (section 0),
    // or section `section` of a site's screen, made of its devices'.
    std::vector<ScreenBlock> blocks(int section = 0) const;
    // The log's summary lines (with the line's timing), once, at the end.
    std::string summaryText();
    const ReadableLog& log() const { return log_; }

private:
    struct ShownReading {
        std::string key;
        std::string value;
        bool read = false;
    };

    // The readings first, each with its unit; the alarm levels, raised ones listed and clear ones
    // counted on one line; the last events.
    ScreenBlock readingsBlock(int section) const;
    void addAlarmBlocks(int section, std::vector<ScreenBlock>& blocks) const;
    ScreenBlock eventsBlock(int section) const;
    // Takes the log's new lines into the events, then redraws.
    void redraw();
    void leaveAlternateScreen();

    std::ostream& terminal_;
    std::string title_;
    std::ostringstream captured_;
    ReadableLog log_;
    const Json::Value* jsonData_ = nullptr;
    std::vector<std::string> keys_;
    std::map<std::string, std::string> units_;  // by key, of those that have one
    std::vector<ShownReading> shown_;           // as of the last round
    int round_ = 0;
    std::deque<std::string> events_;
    bool onAlternateScreen_ = false;
    // The size of the terminal it draws on; none for a site's device, whose screen is drawn by
    // the site's.
    std::unique_ptr<TerminalSizeWatch> terminalSize_;
};

}  // namespace korvahost
