#pragma once
// Placing a picture inside a gate frame: the scale at which a picture covers the gate window, the
// picture scale and lens zoom chosen by the Overscan sliders, and the size of the texture that
// receives the gate. Pure functions in 32-bit float; sizes are floored, never rounded.
#include "state/RangedValue.h"

#include <cstdint>

namespace lumivant {

struct OverscanBundleDefinition;

// The width and height of a texture description; the overloads below take any description with
// `width` and `height` members (TextureDesc).
struct GateSize {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
};

// The scale at which the source covers the gate window of the target, times a factor that grows as
// the window's centre moves off the frame's centre.
float gate_fit_scale(const OverscanBundleDefinition& bundle, GateSize target, GateSize source);
// The Overscan "scale" slider mapped onto [1, gate_fit_scale].
float gate_scale(const OverscanBundleDefinition& bundle, const states::RangedValue& scale, GateSize target,
                 GateSize source);
// The Overscan "lens_zoom" slider mapped, inverted, onto [min(f, 1 / f), 1] with f = gate_fit_scale.
float gate_lens_zoom(const OverscanBundleDefinition& bundle, const states::RangedValue& lens_zoom, GateSize target,
                     GateSize source);
// fit_height: the source's aspect at the target's height; otherwise the target width times gate_scale.
GateSize gate_output_dimensions(const OverscanBundleDefinition& bundle, const states::RangedValue& scale,
                                GateSize target, GateSize source, bool fit_height);

template <class Desc>
GateSize gate_size_of(const Desc& desc) {
    return {desc.width, desc.height};
}

template <class Desc>
float gate_fit_scale(const OverscanBundleDefinition& bundle, const Desc& target, const Desc& source) {
    return gate_fit_scale(bundle, gate_size_of(target), gate_size_of(source));
}

// `overscan` is the Overscan section of the edit state: its "scale" and "lens_zoom" are read.
template <class Overscan, class Desc>
float gate_scale(const OverscanBundleDefinition& bundle, const Overscan& overscan, const Desc& target,
                 const Desc& source) {
    return gate_scale(bundle, overscan.scale, gate_size_of(target), gate_size_of(source));
}

template <class Overscan, class Desc>
float gate_lens_zoom(const OverscanBundleDefinition& bundle, const Overscan& overscan, const Desc& target,
                     const Desc& source) {
    return gate_lens_zoom(bundle, overscan.lens_zoom, gate_size_of(target), gate_size_of(source));
}

// A copy of `source` with the gate texture's width and height.
template <class Overscan, class Desc>
Desc gate_output_size(const OverscanBundleDefinition& bundle, const Overscan& overscan, const Desc& target,
                      const Desc& source, bool fit_height) {
    const GateSize size =
        gate_output_dimensions(bundle, overscan.scale, gate_size_of(target), gate_size_of(source), fit_height);
    Desc result = source;
    result.width = size.width;
    result.height = size.height;
    return result;
}

} // namespace lumivant
