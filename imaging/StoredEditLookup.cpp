/*
 * Keeps one process-wide lookup function behind a shared pointer, which an install swaps and a
 * lookup copies before it calls.
 */
#include "imaging/StoredEditLookup.h"

#include "app/ThreadSafeValue.h"
#include "state/EditSettings.h"

#include <memory>
#include <utility>

namespace lumivant {

namespace {

// Swapped whole; callers keep their copy.
ThreadSafeValue<std::shared_ptr<const StoredEditLookup>>& installed() {
    static ThreadSafeValue<std::shared_ptr<const StoredEditLookup>> slot;
    return slot;
}

} // namespace

StoredEditLookup installStoredEditLookup(StoredEditLookup lookup) {
    // An empty function is stored as a null pointer, so a lookup has one test to make.
    auto next = lookup ? std::make_shared<const StoredEditLookup>(std::move(lookup)) : nullptr;
    const std::shared_ptr<const StoredEditLookup> previous = installed().exchange(std::move(next));
    return previous ? *previous : StoredEditLookup{};
}

std::optional<EditSettings> lookUpStoredEdit(const std::string& path) {
    // This copy keeps the function alive while it runs, even if another thread replaces it
    // meanwhile.
    const std::shared_ptr<const StoredEditLookup> lookup = installed().get();
    if (!lookup) {
        return std::nullopt;
    }
    return (*lookup)(path);
}

} // namespace lumivant
