#pragma once
// The built-in film formats: seven gate bundles, each with four gate shapes and a negative and a
// positive perforation strip, their geometry and their embedded images.
#include "overscan/GateGeometry.h"
#include "overscan/ImageSet.h"
#include "state/PatchState.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lumivant {

// One drawable layer of a bundle: a gate shape or a perforation strip.
struct OverscanLayerDefinition {
    states::PatchState patch; // enabled, the layer's name and id; all else the defaults
    std::size_t image_set = 0; // which embedded set holds the layer's images (see images())
    bool left = true;          // the perforation strip is drawn on the left side of the frame
    bool right = true;         // ... on the right side
    // Images of the layer's own in place of the embedded set (tests, replacement artwork).
    std::shared_ptr<const GateImageSet> own_images;

    // The layer's images: its own set when it has one, else its embedded set, which lives for the
    // whole process.
    const GateImageSet& images() const;
};

struct OverscanBundleDefinition {
    std::string id;                 // e.g. "film_gates_super_8mm_133"; the repository keys it by its hash
    std::string name;               // caption in the overscan tool, e.g. "Super 8mm 1.33:1"
    std::vector<std::int32_t> tags; // 0 and 1 for every built-in bundle
    float aspect_ratio = 0.0f;
    GateGeometry geometry;
    std::vector<OverscanLayerDefinition> shapes; // Neat Normal, Neat Sharp, Neat Rounded, OFF
    OverscanLayerDefinition negative_perforation;
    OverscanLayerDefinition positive_perforation;
    float perforation_exposure = 0.0f; // stops added to the Overscan exposure for the strips

    // The shape layer whose id equals `shape_id` exactly. None: std::runtime_error with
    // "Lumivant error: Gate <id> not found: " (an Error of code 602).
    const OverscanLayerDefinition& find_shape(const std::string& shape_id) const;
};

// The seven bundles in catalogue order; built on first use, read-only afterwards.
const std::vector<OverscanBundleDefinition>& gate_catalogue();

// A perforation record and a square gate geometry that no bundle uses yet (instant film).
const states::PatchState& polaroid_perforation();
const GateGeometry& square_gate_geometry();

} // namespace lumivant
