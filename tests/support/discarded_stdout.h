#pragma once
// Discards what is written to std::cout (the plug-in's log lines) while in scope, for runs of
// many rounds and commands whose lines nobody reads. Safe for writers on several threads: the
// buffer has no state to share.

#include <iostream>
#include <streambuf>

namespace testsupport {

class DiscardedStdout {
public:
    DiscardedStdout() : previous_(std::cout.rdbuf(&sink_)) {}
    ~DiscardedStdout() { std::cout.rdbuf(previous_); }
    DiscardedStdout(const DiscardedStdout&) = delete;
    DiscardedStdout& operator=(const DiscardedStdout&) = delete;

private:
    // No put area: every character reaches overflow(), which drops it.
    class Sink : public std::streambuf {
    protected:
        int_type overflow(int_type c) override { return traits_type::not_eof(c); }
        std::streamsize xsputn(const char_type*, std::streamsize count) override { return count; }
    };

    Sink sink_;
    std::streambuf* previous_;
};

}  // namespace testsupport
