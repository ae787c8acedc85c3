#pragma once
// The process-wide record of the one-time conditions that processing code consults before GPU
// work: a GPU error was reported, the film-profile update prompt was offered, the no-GPU
// message was shown, the memory-allocation message was shown. Each flag changes from false to
// true only by compare-and-exchange, so racing callers show one message between them.
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace lumivant {

class AppStatus {
public:
    static AppStatus& instance();

    // The start-up sequence, run once by the application object's constructor.
    void startUp();
    // The start-up work the first window does not need, begun once it is painted: the damage-patch
    // repository and the OpenCL driver load on pool threads, then the GPU device is chosen on the
    // GUI thread. Returns at once.
    void startDeferredWork();

    // Whether GPU processing may run now: a device and film profiles exist and no GPU error was
    // reported. Any thread; no side effects.
    bool canProcess() const;
    // The same decision after the one-time prompts (no-GPU message, film-profile update), and
    // false while the device's program is prepared (no prompt: the caller asks again later).
    // GUI thread only: opens modal dialogs.
    bool checkProcessingReady();
    // Records a GPU error; the first text is shown in an error dialog on the GUI thread (once
    // the main window exists). Later calls do nothing. Any thread.
    void reportGpuError(const std::string& text);
    // An image too large for the device: the first text of the process is shown like a GPU error,
    // but processing goes on (images that fit still render). Any thread.
    void reportMemoryError(const std::string& text);
    // A notification over the main window, from any thread.
    void reportProfileError(const std::string& text);
    // The film-profile prompt may be offered again. Any thread.
    void resetProfilePrompt();

    // Shows a GPU error that was reported before the main window existed. GUI thread; main
    // calls it once the window is shown.
    void showPendingGpuError();

    // The device manager has a device (made here should this be its first use: that only lists).
    bool hasGpuDevice() const;
    // The device's program is being prepared: work for it would wait, but no reason to prompt.
    bool gpuDevicePreparing() const;
    bool hasFilmProfiles() const;

    bool gpuErrorReported() const { return gpuErrorReported_.load(); }
    bool profilePromptIssued() const { return profilePromptIssued_.load(); }
    bool noGpuMessageShown() const { return noGpuMessageShown_.load(); }
    bool memoryErrorReported() const { return memoryErrorReported_.load(); }

private:
    // Queues the text to the GUI thread, where presentGpuError shows it.
    void queueGpuError(const std::string& text);
    // GUI thread: shows the text over the main window, or keeps it until the window exists.
    void presentGpuError(const std::string& text);

    std::atomic<bool> gpuErrorReported_{false};
    std::atomic<bool> profilePromptIssued_{false};
    std::atomic<bool> noGpuMessageShown_{false};
    std::atomic<bool> memoryErrorReported_{false};
    std::vector<std::string> pendingGpuErrors_; // GUI thread only
};

} // namespace lumivant
