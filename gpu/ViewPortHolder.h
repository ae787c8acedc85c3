#pragma once
// Which part of the whole image the processed texture shows, and at what scale. Made once per
// viewer run and shared read-only by the film filter and its kernels; an empty shared pointer
// means the processed texture is the whole image.
#include <memory>

namespace lumivant {

class ViewPortHolder {
public:
    struct Pair {
        float x = 0.0f;
        float y = 0.0f;
        bool operator==(const Pair&) const = default;
    };

    // origin and size are fractions of the whole image; origin is clamped to [0, 1] and size
    // reduced so that the rectangle ends inside the image. The pixel sizes are kept as given.
    ViewPortHolder(const Pair& origin, const Pair& size, const Pair& image_size, const Pair& viewport_size);

    const Pair& get_origin() const { return origin_; }
    const Pair& get_size() const { return size_; }
    const Pair& get_image_size() const { return image_size_; }
    const Pair& get_viewport_size() const { return viewport_size_; }

private:
    Pair origin_;
    Pair size_;
    Pair image_size_;
    Pair viewport_size_;
};

// What film effects derive from a holder (an empty pointer stands for the whole image).
namespace viewport {
// A point in normalised whole-image coordinates, in normalised viewport coordinates.
ViewPortHolder::Pair to_viewport(const std::shared_ptr<const ViewPortHolder>& holder, ViewPortHolder::Pair point);
// Whole-image pixels per viewport pixel, on the height axis unless the viewport is taller than wide.
float pixel_scale(const std::shared_ptr<const ViewPortHolder>& holder);
// The whole frame at viewport resolution (not truncated) for a viewport texture of this size.
ViewPortHolder::Pair frame_size(const std::shared_ptr<const ViewPortHolder>& holder, float width, float height);
} // namespace viewport

} // namespace lumivant
