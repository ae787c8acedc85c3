#include "session/ProcessingStatus.h"

#include <memory>
#include <mutex>
#include <utility>

namespace lumivant {

namespace {

struct InstalledHooks {
    std::mutex mutex;
    std::shared_ptr<const ProcessingStatusHooks> hooks; // swapped whole; callers keep their copy
};

InstalledHooks& installed() {
    static InstalledHooks slot;
    return slot;
}

std::shared_ptr<const ProcessingStatusHooks> current() {
    InstalledHooks& slot = installed();
    std::lock_guard lock(slot.mutex);
    return slot.hooks;
}

} // namespace

ProcessingStatusHooks ProcessingStatus::install(ProcessingStatusHooks hooks) {
    auto next = std::make_shared<const ProcessingStatusHooks>(std::move(hooks));
    InstalledHooks& slot = installed();
    std::shared_ptr<const ProcessingStatusHooks> previous;
    {
        std::lock_guard lock(slot.mutex);
        previous = std::exchange(slot.hooks, std::move(next));
    }
    return previous ? *previous : ProcessingStatusHooks{};
}

bool ProcessingStatus::canProcess() {
    const auto hooks = current();
    return !hooks || !hooks->canProcess || hooks->canProcess();
}

void ProcessingStatus::reportGpuError(const std::string& text) {
    const auto hooks = current();
    if (hooks && hooks->reportGpuError) {
        hooks->reportGpuError(text);
    }
}

void ProcessingStatus::reportMemoryError(const std::string& text) {
    const auto hooks = current();
    if (hooks && hooks->reportMemoryError) {
        hooks->reportMemoryError(text);
    }
}

} // namespace lumivant
