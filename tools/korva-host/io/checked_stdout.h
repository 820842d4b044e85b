#pragma once
// Standard output that remembers why it could not be written. Everything korva-host prints,
// the plug-in's lines included, goes through std::cout; with this in scope std::cout writes to
// descriptor 1 itself, so a full disk, a closed descriptor or a pipe whose reader has gone
// (SIGPIPE is ignored: main.cpp) is seen with its reason, and the command ends with an error
// instead of in silence, or killed by the signal with its serial port left as it set it.

#include <streambuf>
#include <string>

namespace korvahost {

class CheckedStdout {
public:
    CheckedStdout();
    ~CheckedStdout();
    CheckedStdout(const CheckedStdout&) = delete;
    CheckedStdout& operator=(const CheckedStdout&) = delete;

    // The exit status to end with: `status`, or 1 after saying on standard error why standard
    // output could not be written ("cannot write standard output: No space left on device").
    int checked(int status);

    // Whether a write to standard output has failed since the last CheckedStdout was made (the
    // command's): a polling run stops then, since what it would print is lost
    // (polling/command_input.h).
    static bool failed();

private:
    struct Buffer : std::streambuf {
        char data[8192];
        std::string error;  // the first failed write's reason

        Buffer() { setp(data, data + sizeof data); }
        bool drain();
        int overflow(int c) override;
        int sync() override { return drain() ? 0 : -1; }
    };

    Buffer buffer_;
    std::streambuf* previous_;
};

}  // namespace korvahost
