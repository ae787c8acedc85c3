#pragma once
// Preview tests: the installed stored-edit lookup, swapped for the life of a scope.
#include "imaging/StoredEditLookup.h"
#include "state/EditSettings.h"

#include <utility>

namespace lumivant::test {

class ScopedStoredEditLookup {
public:
    explicit ScopedStoredEditLookup(StoredEditLookup lookup) : previous_(installStoredEditLookup(std::move(lookup))) {}
    ~ScopedStoredEditLookup() { installStoredEditLookup(std::move(previous_)); }
    ScopedStoredEditLookup(const ScopedStoredEditLookup&) = delete;
    ScopedStoredEditLookup& operator=(const ScopedStoredEditLookup&) = delete;

private:
    StoredEditLookup previous_;
};

} // namespace lumivant::test
