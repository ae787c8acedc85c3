/*
 * Builds a set that owns its bytes: the buffers move in first, then each view points into them.
 */
#include "overscan/ImageSet.h"

namespace lumivant {

ImageSet ImageSet::from_buffers(std::vector<std::vector<std::uint8_t>> buffers) {
    ImageSet set;
    set.owned_ = std::move(buffers);
    set.images_.reserve(set.owned_.size());
    for (const auto& buffer : set.owned_) {
        set.images_.emplace_back(buffer.data(), buffer.size());
    }
    return set;
}

} // namespace lumivant
