#pragma once
// What the editor image view asks the document renderer for: which part of the prepared image
// is visible, and at what size on screen. Copied by value; a new one is all zero.
#include <cstdint>

namespace lumivant {

struct Viewport {
    struct Size {
        std::int32_t width = 0;
        std::int32_t height = 0;
        bool operator==(const Size&) const = default;
    };
    struct Rect {
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::int32_t width = 0;
        std::int32_t height = 0;
        bool operator==(const Rect&) const = default;
    };
    struct RectF {
        float x = 0.0f;
        float y = 0.0f;
        float width = 0.0f;
        float height = 0.0f;
        bool operator==(const RectF&) const = default;
    };

    Size imageSize;        // pixel size of the prepared image the view shows
    Rect pixelRect;        // visible part in prepared-image pixels (width and height, not right and bottom)
    RectF normalizedRect;  // the same part as fractions of the image's width and height
    Size displaySize;      // device pixels the visible part is shown at
    float scale = 0.0f;    // the view's zoom when it asked
    std::uint64_t generation = 0; // stamped by the renderer when it takes the viewport; the view sends 0
    // The number of the prepared image the rectangle was computed for (Renderer::preparedStamp);
    // 0 for whichever prepared image has imageSize. A viewport is never cut from another one.
    std::uint64_t prepared = 0;

    // The generation is a stamp, not part of what is asked for.
    bool operator==(const Viewport& other) const {
        return imageSize == other.imageSize && pixelRect == other.pixelRect &&
               normalizedRect == other.normalizedRect && displaySize == other.displaySize && scale == other.scale &&
               prepared == other.prepared;
    }
};

} // namespace lumivant
