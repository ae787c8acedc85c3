#include "overscan/GateImages.h"

#include "overscan/EmbeddedArtwork.h"
#include "overscan/GateCatalogue.h"
#include "overscan/GateFormats.h"

#include <stdexcept>
#include <vector>

// The blob embedded by the generated GateArtworkData.cpp.
extern "C" const std::uint8_t lumivant_gate_artwork_begin[];
extern "C" const std::uint8_t lumivant_gate_artwork_end[];

namespace lumivant {

const GateImageSet& gate_image_set(std::size_t index) {
    // Parsing the index is cheap and copies nothing: the sets view the embedded bytes.
    static const std::vector<ImageSet> sets = [] {
        auto parsed = impl::read_artwork_blob(
            {lumivant_gate_artwork_begin, static_cast<std::size_t>(lumivant_gate_artwork_end - lumivant_gate_artwork_begin)});
        if (parsed.size() != gate_formats::kSetCount) {
            throw std::runtime_error("The embedded gate artwork is damaged");
        }
        return parsed;
    }();
    return sets.at(index);
}

// Defined beside the sets so that code using only the catalogue's data does not link the artwork.
const GateImageSet& OverscanLayerDefinition::images() const {
    return own_images ? *own_images : gate_image_set(image_set);
}

} // namespace lumivant
