#pragma once
// Keeps the plug-in's own log lines out of the readable log. The plug-in writes them to
// std::cout; while this is in scope std::cout goes through a line filter that shows them
// (prefixed "plug-in: ") only while told to, as during the settings, and drops them while the
// device is polled ("rvSize is 0" every round says nothing a reader needs). The readable log
// itself writes to output(), the real standard output.

#include <iostream>
#include <streambuf>
#include <string>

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
    struct LineFilter : std::streambuf {
        std::streambuf* target = nullptr;
        bool shown = false;
        std::string pending;

        int overflow(int c) override;
        int sync() override;
    };

    LineFilter filter_;
    std::streambuf* original_;
    std::ostream output_;
};

}  // namespace korvahost
