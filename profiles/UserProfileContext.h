#pragma once
// The edit state's view of the profiles: the user's folders and film store, and the print
// transforms of a colour-transform registry.
#include "state/ProfileContext.h"

#include <memory>

namespace lumivant {

class mlut_registry;
namespace platform {
class User;
}

class UserProfileContext final : public ProfileContext {
public:
    UserProfileContext(std::shared_ptr<platform::User> user, const mlut_registry& registry);

    std::string userDataFolder() const override;
    std::string filmLutCacheFolder() const override;
    std::string printLutCacheFolder() const override;
    std::expected<FilmProfileRecord, Error> filmProfile(const std::string& id) const override;
    std::vector<PrintTransformEntry> printTransforms() const override;

private:
    std::shared_ptr<platform::User> user_;
    const mlut_registry& registry_;
};

} // namespace lumivant
