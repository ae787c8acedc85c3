/*
 * Computes how far a picture is enlarged to cover the gate window, and derives the slider results
 * and texture size from that. gate_fit_scale is the base: gate_scale and gate_lens_zoom use it as
 * one end of their range, and gate_output_dimensions applies gate_scale unless fitting by height.
 * Nothing is kept between calls.
 */
#include "overscan/GateFitting.h"

#include "overscan/GateCatalogue.h"

#include <cmath>

namespace lumivant {

namespace {

float as_float(std::uint64_t value) {
    return static_cast<float>(value);
}

std::uint64_t floor_size(float value) {
    return static_cast<std::uint64_t>(std::floor(value));
}

} // namespace

float gate_fit_scale(const OverscanBundleDefinition& bundle, GateSize target, GateSize source) {
    const float d = as_float(target.width) / as_float(source.width);
    const math::float2 window = bundle.geometry.window_size();
    const float ww = window.x, wh = window.y;
    const float a = as_float(target.height) / (wh * d);
    const float b = as_float(target.width) / (d * ww);
    // The larger ratio covers both axes. Super 8 (window 2860 x 2154), source 4096 x 2254, target
    // 2048 x 1127: a = 1.046, b = 1.432, so b wins.
    const float s = b >= a ? b : a;
    const math::float2 centre = bundle.geometry.center();
    // The square root makes small offsets count: Super 8's centre x of 0.5396 gives 1.199, lifting
    // 1.432 to about 1.717.
    const float kx = 1.0f + std::sqrt(std::abs(static_cast<float>(centre.x) - 0.5f));
    const float ky = 1.0f + std::sqrt(std::abs(static_cast<float>(centre.y) - 0.5f));
    const float k = kx >= ky ? kx : ky;
    return s * k;
}

float gate_scale(const OverscanBundleDefinition& bundle, const states::RangedValue& scale, GateSize target,
                 GateSize source) {
    const states::RangedValue mapped{scale.value, scale.min, scale.max, 1.0f, gate_fit_scale(bundle, target, source)};
    return mapped.map_value(false);
}

float gate_lens_zoom(const OverscanBundleDefinition& bundle, const states::RangedValue& lens_zoom, GateSize target,
                     GateSize source) {
    const float f = gate_fit_scale(bundle, target, source);
    float x = 1.0f;
    if (f > 0.0f) { // also false for NaN
        x = 1.0f / f;
        // Folds f and 1 / f onto the same value at or below 1: 1.717 gives 0.582, 0.8 stays 0.8.
        if (x > 1.0f) {
            x = 1.0f / x;
        }
    }
    const states::RangedValue mapped{lens_zoom.value, lens_zoom.min, lens_zoom.max, 1.0f, x};
    return mapped.map_value(true);
}

GateSize gate_output_dimensions(const OverscanBundleDefinition& bundle, const states::RangedValue& scale,
                                GateSize target, GateSize source, bool fit_height) {
    if (fit_height) {
        return {floor_size(as_float(target.height) / as_float(source.height) * as_float(source.width)), target.height};
    }
    const float z = gate_scale(bundle, scale, target, source);
    // With z = 1.5 the example above yields 3072 x 1690, the height floored from 1690.5.
    return {floor_size(z * as_float(target.width)),
            floor_size(as_float(target.width) / as_float(source.width) * as_float(source.height) * z)};
}

} // namespace lumivant
