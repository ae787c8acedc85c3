/*
 * Forwards status questions and error reports to one process-wide set of hooks. Each call takes a
 * shared pointer to the current set and runs the hook through it, so an install at the same time
 * cannot destroy the set in mid-call. A report without a hook does nothing, while the questions
 * fall back to a default.
 */
#include "session/ProcessingStatus.h"

#include "app/ThreadSafeValue.h"

#include <memory>
#include <utility>

namespace lumivant {

namespace {

// Swapped whole; callers keep their copy.
ThreadSafeValue<std::shared_ptr<const ProcessingStatusHooks>>& installed() {
    static ThreadSafeValue<std::shared_ptr<const ProcessingStatusHooks>> slot;
    return slot;
}

} // namespace

ProcessingStatusHooks ProcessingStatus::install(ProcessingStatusHooks hooks) {
    const auto previous = installed().exchange(std::make_shared<const ProcessingStatusHooks>(std::move(hooks)));
    // The first install finds a null pointer and returns empty hooks; installing those again
    // brings back the default answers.
    return previous ? *previous : ProcessingStatusHooks{};
}

bool ProcessingStatus::canProcess() {
    const auto hooks = installed().get();
    return !hooks || !hooks->canProcess || hooks->canProcess();
}

bool ProcessingStatus::checkReady() {
    const auto hooks = installed().get();
    if (hooks && hooks->checkReady) {
        return hooks->checkReady();
    }
    return canProcess();
}

void ProcessingStatus::reportGpuError(const std::string& text) {
    const auto hooks = installed().get();
    if (hooks && hooks->reportGpuError) {
        hooks->reportGpuError(text);
    }
}

void ProcessingStatus::reportMemoryError(const std::string& text) {
    const auto hooks = installed().get();
    if (hooks && hooks->reportMemoryError) {
        hooks->reportMemoryError(text);
    }
}

void ProcessingStatus::reportProfileError(const std::string& text) {
    const auto hooks = installed().get();
    if (hooks && hooks->reportProfileError) {
        hooks->reportProfileError(text);
    }
}

} // namespace lumivant
