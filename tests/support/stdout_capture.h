/*
 * Puts a string stream's buffer in place of std::cout's on construction and restores the old one
 * on destruction, so nested captures must end in reverse order.
 */
#pragma once
// Captures what is written to std::cout (the plug-in's log lines) while in scope.

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

class StdoutCapture {
public:
    StdoutCapture() : previous_(std::cout.rdbuf(buffer_.rdbuf())) {}
    ~StdoutCapture() { std::cout.rdbuf(previous_); }
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    std::string text() const { return buffer_.str(); }
    std::vector<std::string> lines() const
    {
        std::vector<std::string> result;
        std::istringstream in(buffer_.str());
        for (std::string line; std::getline(in, line);) {
            result.push_back(line);
        }
        return result;
    }

private:
    // Declared before previous_, whose initializer already takes this stream's buffer: members are
    // built in this order.
    std::ostringstream buffer_;
    std::streambuf* previous_;
};

}  // namespace testsupport
