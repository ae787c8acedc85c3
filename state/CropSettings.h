#pragma once
// The geometry of one image: crop rectangle, rotation, expansion, aspect and perspective.
// Global namespace, as stored documents name them.
#include <cstdint>
#include <vector>

// Crop rectangle in image-relative units; the default is the whole image.
struct CropParams {
    double x = 0.0;
    double y = 0.0;
    double w = 1.0;
    double h = 1.0;

    bool operator==(const CropParams&) const = default;
    template <class Archive> void serialize(Archive& ar, std::uint32_t version);
};

// One corner of the perspective quadrilateral, image-relative.
struct PerspectivePoint {
    double x = 0.0;
    double y = 0.0;

    bool operator==(const PerspectivePoint&) const = default;
};

// Perspective correction: applied only when enabled and holding exactly four corners (top-left,
// top-right, bottom-right, bottom-left). Never saved.
struct PerspectiveParams {
    bool enabled = false;
    std::vector<PerspectivePoint> points;

    bool operator==(const PerspectiveParams&) const = default;
};

// Interpolation codes of the image transforms.
namespace crop_interpolation {
inline constexpr int nearest = 0;
inline constexpr int linear = 1;
inline constexpr int cubic = 2;
inline constexpr int lanczos = 3;
} // namespace crop_interpolation

struct CropSettings {
    bool enabled = false;
    double rotation = 0.0;
    bool expand = true;
    PerspectiveParams perspective; // not saved
    CropParams crop;
    float proportion_x = 0.0f;
    float proportion_y = 0.0f;
    // Set while a change comes from the interactive crop editor, so that the editor ignores the
    // value published for its own change; cleared by the session after each change. Not saved.
    bool from_editor = false;
    // Resampling of the image transforms (crop_interpolation). Not saved.
    int interpolation = crop_interpolation::linear;

    bool operator==(const CropSettings&) const = default;
    template <class Archive> void serialize(Archive& ar, std::uint32_t version);
};
