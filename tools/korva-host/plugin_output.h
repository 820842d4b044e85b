#pragma once
// Keeps the plug-in's own log lines out of the readable log. The plug-in writes them to
// std::cout; while this is in scope std::cout goes through a line filter that shows them
// (prefixed "plug-in: ") only while told to, as during the settings, and drops them while the
// device is polled ("rvSize is 0" every round says nothing a reader needs). The readable log
// itself writes to output(), the real standard output.

#include <atomic>
#include <iostream>
#include <map>
#include <mutex>
#include <streambuf>
#include <string>
#include <thread>

namespace korvahost {

class PluginOutput {
public:
    PluginOutput();
    ~PluginOutput();
    PluginOutput(const PluginOutput&) = delete;
    PluginOutput& operator=(const PluginOutput&) = delete;

    // The real standard output.
    std::ostream& output() { return output_; }
    void show(bool shown) { filter_.shown = shown; }

private:
    // Each thread's line is kept apart, and written under outputLinesMutex() (whole_lines.h):
    // the devices of a site are polled from several threads.
    struct LineFilter : std::streambuf {
        std::streambuf* target = nullptr;
        std::atomic<bool> shown{false};
        std::mutex pendingMutex;
        std::map<std::thread::id, std::string> pending;

        int overflow(int c) override;
        int sync() override;
    };

    LineFilter filter_;
    std::streambuf* original_;
    std::ostream output_;
};

}  // namespace korvahost
