#pragma once
// Film-grain settings. Named grain profiles carry whole sections in the same JSON form.
#include <cstdint>

#include "state/RangedValue.h"

namespace lumivant::states {

struct Grain {
    bool include = true; // not saved
    bool enabled = true;

    // Reference canvas the grain is designed for; an unversioned record.
    struct CanvasSize {
        float width = 5200.0f;
        float height = 3100.0f;
        template <class Archive> void serialize(Archive& ar);
    };
    CanvasSize canvas_size;

    RangedValue scale{1.0f, 1.0f, 48.0f, 1.0f, 2.5f};
    BoundedValue amount{20.0f, 0.0f, 100.0f};
    BoundedValue shadows{50.0f, 0.0f, 100.0f};
    BoundedValue midtones{75.0f, 0.0f, 100.0f};
    BoundedValue highlights{50.0f, 0.0f, 100.0f};
    BoundedValue color{50.0f, 0.0f, 100.0f};
    // The range runs downwards: 100 maps to 0.1 and 0 to 16.
    RangedValue resolution_factor{75.0f, 100.0f, 0.0f, 0.1f, 16.0f};
    float cluster_size = 1.6f;
    float rotation = 1.0f;
    bool is_colored = true;
    bool is_clustered = true;
    std::int32_t resolution_type = 0;
    std::int32_t type = 0;

    // Loading starts from a fresh section and takes only the value of scale and
    // resolution_factor from the document.
    template <class Archive> void save(Archive& ar, std::uint32_t version) const;
    template <class Archive> void load(Archive& ar, std::uint32_t version);
};

} // namespace lumivant::states
