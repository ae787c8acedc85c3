#pragma once
// What the device manager and the film processing bridge ask of the application's status: may
// GPU processing run, and where GPU and memory failures are reported to the user. The status
// itself (with its message boxes) belongs to start-up, above the session, so start-up installs
// it here; tests install their own. Until something is installed processing may run and reports
// reach nobody (their callers log them).
#include <functional>
#include <string>

namespace lumivant {

struct ProcessingStatusHooks {
    std::function<bool()> canProcess{};
    // canProcess, answered to the user: the first time a device or the film profiles are
    // missing it prompts (GUI thread).
    std::function<bool()> checkReady{};
    // Latches: after the first report no GPU processing runs for the rest of the process.
    std::function<void(const std::string& text)> reportGpuError{};
    // One image too large for the device: shown once per process, does not stop later runs.
    std::function<void(const std::string& text)> reportMemoryError{};
    // A profile the look names could not be loaded (its stage only copies): a notification.
    std::function<void(const std::string& text)> reportProfileError{};
};

namespace ProcessingStatus {
// Replaces the installed hooks (empty members fall back to the defaults above) and returns the
// ones it replaced. Any thread; calls already running finish with the hooks they started with.
ProcessingStatusHooks install(ProcessingStatusHooks hooks);

bool canProcess();
bool checkReady(); // canProcess when no checkReady is installed
// What reportGpuError tells the user when a device operation failed.
inline constexpr const char* kGpuErrorText = "A GPU operation error has occurred.";
void reportGpuError(const std::string& text);
void reportMemoryError(const std::string& text);
void reportProfileError(const std::string& text);
} // namespace ProcessingStatus

} // namespace lumivant
