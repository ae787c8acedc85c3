/*
 * Hands out the embedded film-damage sets. The first accessor called parses the whole blob into a
 * static vector, and later calls index that same vector, so the returned references hold until the
 * program ends.
 */
#include "overscan/DamageImages.h"

#include "overscan/DamageFormats.h"
#include "overscan/EmbeddedArtwork.h"

#include <stdexcept>
#include <vector>

// The blob embedded by the generated DamageArtworkData.cpp.
extern "C" const std::uint8_t lumivant_damage_artwork_begin[];
extern "C" const std::uint8_t lumivant_damage_artwork_end[];

namespace lumivant {

namespace {

const std::vector<ImageSet>& damage_sets() {
    // If parsing throws, the static stays uninitialised and the next call tries again.
    static const std::vector<ImageSet> sets = [] {
        auto parsed = impl::read_artwork_blob({lumivant_damage_artwork_begin,
                                               static_cast<std::size_t>(lumivant_damage_artwork_end -
                                                                        lumivant_damage_artwork_begin)});
        // The accessors index without a bounds check, so all three sets must be present.
        if (parsed.size() != damage_formats::kKindCount) {
            throw std::runtime_error("The embedded damage artwork is damaged");
        }
        return parsed;
    }();
    return sets;
}

} // namespace

const PatchImageSet& dustPatchImages() {
    return damage_sets()[damage_formats::kDust];
}
const PatchImageSet& hairsPatchImages() {
    return damage_sets()[damage_formats::kHairs];
}
const PatchImageSet& scratchesPatchImages() {
    return damage_sets()[damage_formats::kScratches];
}

} // namespace lumivant
