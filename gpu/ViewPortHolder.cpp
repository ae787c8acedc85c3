/*
 * Describes which part of an image is visible, as a normalized origin and size beside the pixel
 * sizes of image and viewport, and converts points and lengths with it. The helpers take a null
 * holder to mean the whole frame.
 */
#include "gpu/ViewPortHolder.h"

#include <algorithm>

namespace lumivant {

ViewPortHolder::ViewPortHolder(const Pair& origin, const Pair& size, const Pair& image_size,
                               const Pair& viewport_size)
    : origin_(origin), size_(size), image_size_(image_size), viewport_size_(viewport_size) {
    // std::clamp keeps a NaN unchanged: both of its comparisons are false.
    origin_.x = std::clamp(origin_.x, 0.0f, 1.0f);
    origin_.y = std::clamp(origin_.y, 0.0f, 1.0f);
    // The window is cut at the far edge, not moved: origin 0.75 with size 0.5 keeps 0.25.
    if (origin_.x + size_.x > 1.0f) {
        size_.x = 1.0f - origin_.x;
    }
    if (origin_.y + size_.y > 1.0f) {
        size_.y = 1.0f - origin_.y;
    }
}

namespace viewport {

ViewPortHolder::Pair to_viewport(const std::shared_ptr<const ViewPortHolder>& holder, ViewPortHolder::Pair point) {
    if (!holder) {
        return point;
    }
    // With origin 0.25 and size 0.5, point 0.5 maps to 0.5; the size must not be zero.
    return {(point.x - holder->get_origin().x) / holder->get_size().x,
            (point.y - holder->get_origin().y) / holder->get_size().y};
}

float pixel_scale(const std::shared_ptr<const ViewPortHolder>& holder) {
    if (!holder) {
        return 1.0f;
    }
    const auto& image = holder->get_image_size();
    const auto& view = holder->get_viewport_size();
    const auto& size = holder->get_size();
    // Measures image pixels per viewport pixel along the viewport's shorter side.
    if (view.y > view.x) {
        return image.x / view.x * size.x;
    }
    return image.y / view.y * size.y;
}

ViewPortHolder::Pair frame_size(const std::shared_ptr<const ViewPortHolder>& holder, float width, float height) {
    if (!holder) {
        return {width, height};
    }
    return {width / holder->get_size().x, height / holder->get_size().y};
}

} // namespace viewport
} // namespace lumivant
