#pragma once
// Output from several threads, a whole line at a time. A site's lines are polled each in its own
// thread, and each thread's devices, presenters and plug-in write to the same standard output:
// WholeLines keeps what each thread writes until its end of line, then passes the line on under
// outputLinesMutex(), which everything that writes lines to standard output beside it takes too,
// so that no two lines ever mix. It is recursive: a line filter of standard output (the
// plug-in's lines, hosting/plugin_output.h) may write its line into a WholeLines under it.

#include <map>
#include <mutex>
#include <streambuf>
#include <string>
#include <thread>

namespace korvahost {

// The lock every whole line is written under.
std::recursive_mutex& outputLinesMutex();

class WholeLines : public std::streambuf {
public:
    explicit WholeLines(std::streambuf* target) : target_(target) {}
    // What a thread left without an end of line is written then.
    ~WholeLines() override;
    WholeLines(const WholeLines&) = delete;
    WholeLines& operator=(const WholeLines&) = delete;

protected:
    int overflow(int c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override { return 0; }

private:
    void put(char c);

    std::streambuf* target_;
    std::mutex pendingMutex_;
    std::map<std::thread::id, std::string> pending_;
};

}  // namespace korvahost
