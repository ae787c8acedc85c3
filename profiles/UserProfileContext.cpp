/*
 * Answers questions about profiles by passing them to the shared user object and to a registry of
 * transforms. Folders and film records come through the user, while print transforms are copied
 * out of the registry.
 */
#include "profiles/UserProfileContext.h"

#include "profiles/MLutRegistry.h"
#include "profiles/User.h"
#include "profiles/src/film/ProfileStorage.h"

namespace lumivant {

// The user is kept alive by the shared pointer, but the registry is held by reference and must
// outlive this object.
UserProfileContext::UserProfileContext(std::shared_ptr<platform::User> user, const mlut_registry& registry)
    : user_(std::move(user)), registry_(registry) {}

std::string UserProfileContext::userDataFolder() const { return user_->userDataFolder(); }
std::string UserProfileContext::filmLutCacheFolder() const { return user_->filmLutCacheFolder(); }
std::string UserProfileContext::printLutCacheFolder() const { return user_->printLutCacheFolder(); }

std::expected<FilmProfileRecord, Error> UserProfileContext::filmProfile(const std::string& id) const {
    auto record = user_->filmProfileStorage().getProfile(id, -1);
    if (!record) {
        // The store's error is passed on unchanged, so the caller sees why the lookup failed.
        return std::unexpected(record.error());
    }
    return FilmProfileRecord{record->id, record->local_path};
}

std::vector<PrintTransformEntry> UserProfileContext::printTransforms() const {
    // Built anew on each call and in the registry's order, so the caller may change the list
    // freely.
    std::vector<PrintTransformEntry> transforms;
    for (const mlut_registry::entry& e : registry_.entries()) {
        PrintTransformEntry t;
        t.id = e.id;
        t.caption = e.caption;
        t.lut_path = e.path;
        t.builtin = e.builtin;
        t.compensate_paper = e.compensate_paper;
        t.normalize = e.normalize;
        t.cineon_print_space = e.cineon_print_space;
        t.cached = e.cached;
        transforms.push_back(std::move(t));
    }
    return transforms;
}

} // namespace lumivant
