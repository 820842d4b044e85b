/*
 * Draws one terminal screen for several devices. Each device has a Panel, which passes its
 * presenter calls to a WatchScreen of its own; the shared screen is then put together from the
 * blocks of the panels, in the order they were added. One mutex guards the panels' state and the
 * terminal: the panels' calls take it before they touch their screen, and the methods ending in
 * Locked expect it held. It is not recursive, so code holding it must not call text() or a panel's
 * presenter methods.
 */
#include "tools/korva-host/commands/run/site_watch.h"

#include <unistd.h>

#include "tools/korva-host/text/readable_text.h"

namespace korvahost {

namespace {

constexpr const char* kRedraw = "\x1b[H\x1b[J";
constexpr const char* kEnterAlternateScreen = "\x1b[?1049h";
constexpr const char* kLeaveAlternateScreen = "\x1b[?1049l";

}  // namespace

// One device's screen, drawn nowhere itself: the site's screen draws its text.
class SiteWatch::Panel : public RunPresenter, public standin::HostObserver {
public:
    // This WatchScreen constructor makes no TerminalSizeWatch, so the site's own is the one that
    // handles SIGWINCH.
    Panel(SiteWatch& site, const std::string& device, const std::string& title)
        : site_(site), screen_(nowhere_, title, device)
    {
    }

    const WatchScreen& screen() const { return screen_; }
    WatchScreen& screen() { return screen_; }

    void onHostCall(const standin::HostCall& call) override
    {
        std::lock_guard<std::mutex> lock(site_.mutex_);
        screen_.hostObserver()->onHostCall(call);
    }
    void roundStarted(int round) override
    {
        std::lock_guard<std::mutex> lock(site_.mutex_);
        screen_.roundStarted(round);
    }
    void roundEnded(int round, const standin::RoundOutcome& outcome) override
    {
        std::lock_guard<std::mutex> lock(site_.mutex_);
        // The device's screen comes first: its roundEnded() copies the readings and moves the
        // captured log lines into its events, which the site's redraw then reads under the same
        // lock.
        screen_.roundEnded(round, outcome);
        site_.redrawLocked();
    }
    bool judgesWrites() const override { return true; }
    void writeDone(const IoctlOutcome& command, const WriteResult& result) override
    {
        std::lock_guard<std::mutex> lock(site_.mutex_);
        screen_.writeDone(command, result);
        site_.redrawLocked();
    }
    void statusDone(const IoctlOutcome& command, int status) override
    {
        std::lock_guard<std::mutex> lock(site_.mutex_);
        screen_.statusDone(command, status);
        site_.redrawLocked();
    }
    void jsonDone(const IoctlOutcome& command, const std::string& text) override
    {
        std::lock_guard<std::mutex> lock(site_.mutex_);
        screen_.jsonDone(command, text);
        site_.redrawLocked();
    }
    void note(const std::string& text) override
    {
        std::lock_guard<std::mutex> lock(site_.mutex_);
        screen_.note(text);
        site_.redrawLocked();
    }
    void info(const std::string& text) override
    {
        std::lock_guard<std::mutex> lock(site_.mutex_);
        screen_.info(text);
        site_.redrawLocked();
    }
    void wirePlanned(double ms) override
    {
        std::lock_guard<std::mutex> lock(site_.mutex_);
        screen_.wirePlanned(ms);
    }
    void readingsFrom(const Json::Value& jsonData, const std::vector<std::string>& keys) override
    {
        std::lock_guard<std::mutex> lock(site_.mutex_);
        // The screen keeps a pointer to jsonData and reads it at each roundEnded(), so the object
        // must live at least until the last round has ended.
        screen_.readingsFrom(jsonData, keys);
    }
    void readingUnits(const std::map<std::string, std::string>& units) override
    {
        std::lock_guard<std::mutex> lock(site_.mutex_);
        screen_.readingUnits(units);
    }
    standin::HostObserver* hostObserver() override { return this; }

private:
    SiteWatch& site_;
    // Declared before screen_, which holds a reference to it and may still write to it in its
    // destructor.
    std::ostream nowhere_{nullptr};  // what the device's own screen would draw is dropped
    WatchScreen screen_;
};

SiteWatch::SiteWatch(std::ostream& terminal, std::string title)
    : terminal_(terminal), title_(std::move(title)), terminalSize_(STDOUT_FILENO)
{
}

SiteWatch::~SiteWatch()
{
    if (onAlternateScreen_) terminal_ << kLeaveAlternateScreen << std::flush;
}

RunPresenter& SiteWatch::panel(const std::string& device, const std::string& title)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A std::list does not move its elements, so the returned reference stays valid as more panels
    // are added.
    return panels_.emplace_back(*this, device, title);
}

std::vector<ScreenBlock> SiteWatch::blocksLocked() const
{
    ScreenBlock title;
    title.lines = {"korva-host " + readableText(title_)};
    std::vector<ScreenBlock> blocks{title};
    int section = 0;
    for (const Panel& panel : panels_) {
        ScreenBlock gap;
        gap.lines = {""};
        // Sections count from 1, as 0 marks the title, which always stays. The blank line carries
        // its device's number, so that it goes too when fittedScreen() drops that section.
        gap.section = ++section;
        blocks.push_back(gap);
        for (auto& block : panel.screen().blocks(section)) blocks.push_back(std::move(block));
    }
    return blocks;
}

std::string SiteWatch::textLocked() const
{
    return screenText(blocksLocked());
}

std::string SiteWatch::text()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return textLocked();
}

void SiteWatch::redrawLocked()
{
    if (!onAlternateScreen_) {
        terminal_ << kEnterAlternateScreen;
        onAlternateScreen_ = true;
    }
    // Cut to the terminal, so that it never scrolls: what scrolls is not redrawn in place.
    terminal_ << kRedraw << fittedScreen(blocksLocked(), terminalSize_.size()) << std::flush;
}

// For use once the rounds are over: a panel call that redraws after this would enter the alternate
// screen again.
void SiteWatch::printSummary()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (onAlternateScreen_) {
        terminal_ << kLeaveAlternateScreen;
        onAlternateScreen_ = false;
    }
    terminal_ << textLocked();
    for (Panel& panel : panels_) terminal_ << panel.screen().summaryText();
    terminal_ << std::flush;
}

}  // namespace korvahost
