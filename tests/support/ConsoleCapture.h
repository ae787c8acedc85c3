#pragma once
// Everything written to the standard output (where log lines go), or to another stream such as
// std::cerr, while it lives.
#include <iostream>
#include <sstream>
#include <string>

namespace lumivant::test {

class ConsoleCapture {
public:
    explicit ConsoleCapture(std::ostream& stream = std::cout)
        : stream_(stream), previous_(stream.rdbuf(captured_.rdbuf())) {}
    ~ConsoleCapture() { stream_.rdbuf(previous_); }
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;
    std::string text() const { return captured_.str(); }

private:
    std::ostringstream captured_;
    std::ostream& stream_;
    std::streambuf* previous_;
};

} // namespace lumivant::test
