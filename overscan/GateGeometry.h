#pragma once
// The size of a gate frame image and the corners of its picture window, in frame pixels (x to the
// right, y downwards, origin top-left). All values are whole numbers stored as floats.
#include "gpu/Math.h"

namespace lumivant {

struct GateGeometry {
    math::float2 size;
    math::float2 top_left;
    math::float2 bottom_left;
    math::float2 bottom_right;
    math::float2 top_right;

    // Centre of the window as fractions of the frame size, in 32-bit float: sum, halve, divide.
    math::float2 center() const;
    // Width and height of the window in frame pixels.
    math::float2 window_size() const;
};

} // namespace lumivant
