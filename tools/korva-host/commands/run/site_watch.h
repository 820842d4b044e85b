#pragma once
// run --site --watch on a terminal: one screen for the whole site, a section per device with its
// readings, alarm levels and last events as run --watch shows one device, redrawn after each
// device's round. The devices' presenters are called from their lines' threads: every call, and
// every host call of a device, takes the screen's lock, so that a redraw never reads a device's
// state while its thread changes it. At the end the last screen and each device's summary are
// printed on the normal screen.

#include <list>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "tools/korva-host/commands/run/screen_fit.h"
#include "tools/korva-host/commands/run/watch_screen.h"

namespace korvahost {

class SiteWatch {
public:
    SiteWatch(std::ostream& terminal, std::string title);
    ~SiteWatch();
    SiteWatch(const SiteWatch&) = delete;
    SiteWatch& operator=(const SiteWatch&) = delete;

    // The presenter of one device, before the first round; `title` heads its section, and its
    // events and summary name the device.
    RunPresenter& panel(const std::string& device, const std::string& title);
    void printSummary();
    // The screen's text as it stands, without the codes that place it.
    std::string text();

private:
    class Panel;
    void redrawLocked();
    std::string textLocked() const;
    std::vector<ScreenBlock> blocksLocked() const;

    std::ostream& terminal_;
    std::string title_;
    std::mutex mutex_;
    std::list<Panel> panels_;
    bool onAlternateScreen_ = false;
    TerminalSizeWatch terminalSize_;
};

}  // namespace korvahost
