#pragma once
// The plug-in's own log lines. The plug-in writes them to std::cout; while a PluginOutput is in
// scope std::cout goes through a line filter instead, and korva-host writes its own output to
// hostOutput(), the real standard output. The filter drops the plug-in's lines ("rvSize is 0"
// every round says nothing an integrator needs), shows them in the readable log as
// "plug-in: LINE" (--verbose), or makes each a JSON record {"plugin_log":LINE} of the trace, so
// that every line of the trace parses as JSON.

#include <iostream>
#include <map>
#include <mutex>
#include <streambuf>
#include <string>
#include <thread>

namespace korvahost {

enum class PluginLines { Dropped, Readable, Json };

class PluginOutput {
public:
    explicit PluginOutput(PluginLines lines = PluginLines::Dropped);
    // A line the plug-in left unfinished is passed on as a line of its own.
    ~PluginOutput();
    PluginOutput(const PluginOutput&) = delete;
    PluginOutput& operator=(const PluginOutput&) = delete;

    // The real standard output.
    std::ostream& output() { return output_; }

private:
    // Each thread's line is kept apart, and written under outputLinesMutex() (io/whole_lines.h):
    // the devices of a site are polled from several threads.
    struct LineFilter : std::streambuf {
        std::streambuf* target = nullptr;
        PluginLines lines = PluginLines::Dropped;
        std::mutex pendingMutex;
        std::map<std::thread::id, std::string> pending;

        // Writes one line as `lines` says, under outputLinesMutex().
        void passOn(const std::string& line);
        int overflow(int c) override;
        std::streamsize xsputn(const char* text, std::streamsize count) override;
        int sync() override { return 0; }
    };

    LineFilter filter_;
    PluginOutput* outer_;
    std::streambuf* restored_;  // std::cout's buffer before this one
    std::streambuf* original_;  // the real standard output's, also under an outer one
    std::ostream output_;
};

// Where korva-host's own output goes: the real standard output while a PluginOutput is in
// scope, std::cout otherwise.
std::ostream& hostOutput();

}  // namespace korvahost
