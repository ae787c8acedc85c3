/*
 * Derives the window's centre and extent from three corners, assuming upright edges; bottom_right
 * is not read.
 */
#include "overscan/GateGeometry.h"

namespace lumivant {

math::float2 GateGeometry::center() const {
    const float x = (top_right.x + top_left.x) * 0.5f / size.x;
    const float y = (bottom_left.y + top_left.y) * 0.5f / size.y;
    return {x, y};
}

math::float2 GateGeometry::window_size() const {
    return {top_right.x - top_left.x, bottom_left.y - top_left.y};
}

} // namespace lumivant
