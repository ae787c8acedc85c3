#pragma once
// Starts a helper program with an argument list. Arguments are handed to the program as they
// are (no shell, no quoting rules), so any text reaches it verbatim and nothing in it runs.
//
//   platform::Launcher launcher;
//   if (auto error = launcher.set_program(path)) { ... }
//   launcher.set_arguments({"-c", folder});
//   launcher.set_callback([](int pid, int exitCode) { ... });
//   launcher.run(false);   // returns once started; the callback runs when the program ends
#include "gpu/Error.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lumivant::platform {

// Called when the program has ended with its process id and exit code (-1 for a crash), or
// with -1, -1 when it could not be started.
using LauncherCallback = std::function<void(int processId, int exitCode)>;

class LauncherProtocol {
public:
    virtual Error set_program(const std::string& path) = 0;
    virtual void set_arguments(const std::vector<std::string>& arguments) = 0;
    virtual Error run(bool wait) = 0;
    virtual void set_callback(LauncherCallback callback) = 0;
    // The exit code of the last waited run; -1 before one finished (or after a crash).
    virtual int status() const = 0;
    virtual ~LauncherProtocol() = default;
};

namespace unixos {
// Runs the program through QProcess.
class Launcher : public LauncherProtocol {
public:
    // Code 602 (empty message) unless the file is readable; the path is then not stored.
    Error set_program(const std::string& path) override;
    void set_arguments(const std::vector<std::string>& arguments) override;
    // wait: blocks until the program ends; code 500 when it cannot be started or when it ends
    // with a crash or a non-zero exit code. Otherwise returns once the program has started and
    // reports its end through the callback on the calling thread's event loop.
    Error run(bool wait) override;
    void set_callback(LauncherCallback callback) override;
    int status() const override { return status_; }

    // The program followed by each argument in double quotes, for log lines.
    std::string command_line() const;

private:
    std::string program_;
    std::vector<std::string> arguments_;
    int status_ = -1;
    LauncherCallback callback_;
};
} // namespace unixos

namespace impl {
class Launcher : public unixos::Launcher {};
} // namespace impl

// The launcher callers construct; every operation goes to the platform's implementation.
class Launcher : public LauncherProtocol {
public:
    Launcher();
    ~Launcher() override;

    Error set_program(const std::string& path) override;
    void set_arguments(const std::vector<std::string>& arguments) override;
    Error run(bool wait) override;
    void set_callback(LauncherCallback callback) override;
    int status() const override;

private:
    std::unique_ptr<impl::Launcher> impl_;
};

} // namespace lumivant::platform
