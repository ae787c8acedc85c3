// Kept apart from the registry so that only programs that read images link the metadata reader.
#include "imaging/IccManager.h"

#include "imaging/ImageInfo.h"

namespace lumivant {

std::string IccManager::profileFromImage(const std::string& imagePath, bool registerProfile) {
    std::vector<std::uint8_t> bytes;
    if (!readEmbeddedIccProfile(imagePath, bytes))
        return {};
    return profileFromBytes(bytes, registerProfile);
}

} // namespace lumivant
