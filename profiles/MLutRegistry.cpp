/*
 * Keeps the list of print transforms: three built-in entries with the print profiles inserted
 * before the last of them. Writers prepare their entries first and take the exclusive lock only to
 * put them in; readers copy entries out under a shared lock.
 */
#include "profiles/MLutRegistry.h"

#include "profiles/ProfileMetadata.h"

#include <algorithm>
#include <mutex>

namespace lumivant {

namespace {
// Inserts before the last entry, so adding A and then B gives Linear, Cineon, A, B, paper. The
// empty case is separate because end() - 1 is not valid there.
void insertPrintEntry(std::vector<mlut_registry::entry>& list, mlut_registry::entry item) {
    if (list.empty()) {
        list.push_back(std::move(item));
    } else {
        list.insert(list.end() - 1, std::move(item));
    }
}
} // namespace

mlut_registry& mlut_registry::instance() {
    static mlut_registry registry;
    return registry;
}

mlut_registry::mlut_registry() : entries_(builtins()) {}

// The paper entry must stay last, as insertPrintEntry places profiles in front of it.
std::vector<mlut_registry::entry> mlut_registry::builtins() {
    //        id         caption                      path builtin comp   norm   white  cineon cached
    return {{kLinearId, "Linear", "", true, false, true, false, false, true},
            {kCineonId, "Cineon Film Log", "", true, true, false, false, true, true},
            {kPaperId, "Kodak Endura Glossy Paper", "", true, false, false, false, false, true}};
}

mlut_registry::entry mlut_registry::printProfileEntry(const ProfileMetadata& record) {
    return {record.id, record.caption, record.local_path, false, true, false, true, false, true};
}

void mlut_registry::build() {
    // `list` is declared before the lock, so the old entries swapped into it are destroyed after
    // the lock is released.
    std::vector<entry> list = builtins();
    std::unique_lock lock(mutex_);
    entries_.swap(list);
}

// Ids are not checked for duplicates; find() returns the entry nearest the front.
void mlut_registry::addPrintProfile(const ProfileMetadata& record) {
    entry item = printProfileEntry(record);
    std::unique_lock lock(mutex_);
    insertPrintEntry(entries_, std::move(item));
}

void mlut_registry::rebuild(const std::vector<ProfileMetadata>& prints) {
    std::vector<entry> list = builtins();
    list.reserve(list.size() + prints.size());
    for (const ProfileMetadata& record : prints) {
        insertPrintEntry(list, printProfileEntry(record));
    }
    std::unique_lock lock(mutex_);
    entries_.swap(list);
}

std::vector<mlut_registry::entry> mlut_registry::entries() const {
    std::shared_lock lock(mutex_);
    return entries_;
}

std::optional<mlut_registry::entry> mlut_registry::find(const std::string& id) const {
    std::shared_lock lock(mutex_);
    const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const entry& e) { return e.id == id; });
    if (found == entries_.end()) {
        return std::nullopt;
    }
    // A copy, since a reference could dangle once the lock is released and the list is swapped.
    return *found;
}

} // namespace lumivant
