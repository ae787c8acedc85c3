#include "imaging/SourceProfile.h"

#include "imaging/IccManager.h"

namespace lumivant {

std::string sourceProfileName(const std::string& path) {
    const std::string embedded = IccManager::instance().profileFromImage(path, true);
    return embedded.empty() ? IccManager::defaultProfileName() : embedded;
}

} // namespace lumivant
