#pragma once
// The print stage of the film process: print medium, density, contrast, colour head and split
// toning.
#include <cstdint>

#include "state/FilmSections.h"
#include "state/RangedValue.h"

namespace lumivant::states {

struct ColorHead {
    bool include = true; // not saved
    bool enabled = false;
    RangedValue yellow{0.0f, -50.0f, 50.0f, -1.0f, 1.0f};
    RangedValue magenta{0.0f, -50.0f, 50.0f, -1.0f, 1.0f};
    RangedValue cyan{0.0f, -50.0f, 50.0f, -1.0f, 1.0f};
    RangedValue preserve_exposure{100.0f, 0.0f, 100.0f, 0.0f, 1.0f};

    // How the colour head's result is blended in. Not registered: written with version 0.
    struct Blending {
        std::int32_t mode = 0;
        RangedValue opacity{100.0f, 0.0f, 100.0f, 0.0f, 1.0f};
        bool operator==(const Blending&) const = default;
        template <class Archive> void serialize(Archive& ar, std::uint32_t version);
    };
    Blending blending;

    bool preserve_density = false;
    bool colors_gang = false;

    bool operator==(const ColorHead&) const = default;
    template <class Archive> void serialize(Archive& ar, std::uint32_t version);
};

// Split toning has no include flag of its own: it runs inside the print stage.
struct SplitToning {
    bool enabled = false;
    RangedValue shadows{0.0f, -100.0f, 100.0f, -0.8f, 0.8f};
    RangedValue midtones{0.0f, -100.0f, 100.0f, -0.65f, 0.65f};
    RangedValue highlights{0.0f, -100.0f, 100.0f, -0.8f, 0.8f};

    bool operator==(const SplitToning&) const = default;
    template <class Archive> void serialize(Archive& ar, std::uint32_t version);
};

inline FilmProfile defaultPrintMedia() {
    FilmProfile media;
    media.compression_enabled = false;
    return media;
}

struct Print {
    bool include = true; // not saved
    bool enabled = true;
    bool cineon_print_space = false;
    FilmProfile print_media = defaultPrintMedia();
    float print_density = 4.0f;
    float exposure = 0.0f;
    RangedValue tonal_contrast{0.0f, -50.0f, 50.0f, -0.5f, 0.5f};
    RangedValue color_density{0.0f, -100.0f, 100.0f, -1.0f, 1.0f};
    RangedValue saturation{100.0f, 0.0f, 100.0f, 0.0f, 1.0f};
    bool print_film_emulation = false;
    std::int32_t print_model = 200;
    ColorHead color_head;
    SplitToning toning;

    bool operator==(const Print&) const = default;
    template <class Archive> void serialize(Archive& ar, std::uint32_t version);
};

} // namespace lumivant::states
