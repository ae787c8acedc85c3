#pragma once
// Everything written to the standard output (where log lines go), or to another stream such as
// std::cerr, while it lives. Other threads of the process log meanwhile (the first renders' compile,
// background jobs): a test that counts lines reads those of its own thread alone (ownLines).
#include <unistd.h>

#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

namespace lumivant::test {

class ConsoleCapture {
public:
    explicit ConsoleCapture(std::ostream& stream = std::cout)
        : stream_(stream), previous_(stream.rdbuf(captured_.rdbuf())) {}
    ~ConsoleCapture() { stream_.rdbuf(previous_); }
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;
    std::string text() const { return captured_.str(); }
    // Whether what was written meanwhile holds the text (a log line's message and values).
    bool has(std::string_view text) const { return captured_.str().find(text) != std::string::npos; }
    // The log lines written by the thread that made the capture (a log line carries its thread's id).
    std::string ownLines() const {
        const std::string mark = " {" + std::to_string(thread_) + "} ";
        std::istringstream lines(captured_.str());
        std::string own;
        for (std::string line; std::getline(lines, line);)
            if (line.find(mark) != std::string::npos) own += line + '\n';
        return own;
    }

private:
    std::ostringstream captured_;
    std::ostream& stream_;
    std::streambuf* previous_;
    pid_t thread_ = ::gettid();
};

} // namespace lumivant::test
