#include "imaging/StoredEditLookup.h"

#include "state/EditSettings.h"

#include <memory>
#include <mutex>
#include <utility>

namespace lumivant {

namespace {

struct InstalledLookup {
    std::mutex mutex;
    std::shared_ptr<const StoredEditLookup> lookup; // swapped whole; callers keep their copy
};

InstalledLookup& installed() {
    static InstalledLookup slot;
    return slot;
}

} // namespace

StoredEditLookup installStoredEditLookup(StoredEditLookup lookup) {
    auto next = lookup ? std::make_shared<const StoredEditLookup>(std::move(lookup)) : nullptr;
    InstalledLookup& slot = installed();
    std::shared_ptr<const StoredEditLookup> previous;
    {
        std::lock_guard lock(slot.mutex);
        previous = std::exchange(slot.lookup, std::move(next));
    }
    return previous ? *previous : StoredEditLookup{};
}

std::optional<EditSettings> lookUpStoredEdit(const std::string& path) {
    InstalledLookup& slot = installed();
    std::shared_ptr<const StoredEditLookup> lookup;
    {
        std::lock_guard lock(slot.mutex);
        lookup = slot.lookup;
    }
    if (!lookup) {
        return std::nullopt;
    }
    return (*lookup)(path);
}

} // namespace lumivant
