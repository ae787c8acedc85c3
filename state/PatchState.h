#pragma once
// The settings of one film-damage patch kind (dust, hairs, scratches; the gate and perforation
// layers use the record too). The patch repository supplies a complete record per kind.
#include <cstdint>
#include <string>

#include "gpu/Hash.h"
#include "state/RangedValue.h"

namespace lumivant::states {

struct PatchState {
    bool enabled = true;
    std::string name; // caption of the kind
    std::string id;   // identifier of the kind; patches are matched by it

    // Kind parameters read by the damage compositing; copied, never saved.
    float amount_factor = 1.0f;            // multiplies the mapped amount into a patch count
    std::uint64_t reference_width = 3840;  // frame width against which patch sizes are scaled
    bool scale_y_enabled = true;           // patch height follows scale times a random factor
    bool scale_x_enabled = true;           // patch width follows scale times a random factor
    bool random_warp = true;               // random perspective warp per patch
    bool random_angle = true;              // random rotation per patch

    RangedValue amount{4.0f, 0.0f, 128.0f, 0.0f, 128.0f};
    RangedValue negative_balance{0.0f, 0.0f, 100.0f, 0.0f, 1.0f};
    RangedValue size_balance{50.0f, 0.0f, 100.0f, 0.0f, 1.0f};
    RangedValue opacity{100.0f, 0.0f, 100.0f, 0.0f, 1.0f};
    RangedValue scale{50.0f, 0.0f, 100.0f, 0.0f, 2.0f};
    RangedValue chromaticity{100.0f, 0.0f, 100.0f, 0.0f, 1.0f};

    // The repository key of the kind: FNV-1a of the id.
    std::uint64_t id_hash() const { return fnv1a_hash(id); }

    // Copies every member of `other`, the unsaved kind parameters included.
    void assign(const PatchState& other) { *this = other; }

    template <class Archive> void serialize(Archive& ar, std::uint32_t version);
};

} // namespace lumivant::states
