/*
 * Decides whether two effect sections match by comparing selected members within tolerances
 * instead of bit for bit. Ranged values pass through near and bounded ones through the free
 * nearlyEqual; both derive a tolerance from the left operand and hand it to within. The operators
 * stop at the first difference, except the one for Overscan, which gathers all its results. The
 * film-damage operator builds on the one for patches and is the only one here that takes a lock.
 */
#include "state/Equality.h"

#include "state/FilmDamage.h"
#include "state/Grain.h"
#include "state/LightSections.h"
#include "state/Overscan.h"
#include "state/PatchState.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace lumivant::states {

namespace {

// The test is strict, so a tolerance of 0 makes even identical numbers unequal, and a NaN in any
// argument gives false.
bool within(float a, float b, float tolerance) { return std::fabs(a - b) < tolerance; }

bool near(const RangedValue& a, const RangedValue& b) { return RangedValue::nearlyEqual(a, b); }

} // namespace

bool RangedValue::nearlyEqual(const RangedValue& a, const RangedValue& b) {
    // A max of 0 makes the tolerance infinite (or NaN when out_hi is 0 too: never equal).
    const float tolerance = std::fabs(a.out_hi / a.max * tolerance::half);
    // With max 100 and out_hi 1 the tolerance is |1 / 100 * 0.5| = 0.005, so values 60 and 60.004
    // match while 60 and 60.006 do not. out_hi only sets the tolerance and is not compared itself.
    return within(a.value, b.value, tolerance) && within(a.max, b.max, tolerance) &&
           within(a.min, b.min, tolerance);
}

bool nearlyEqual(const BoundedValue& a, const BoundedValue& b) {
    // A bounded value has no output range, so 1 stands where out_hi does above; fabs keeps the
    // tolerance usable when max is negative.
    const float tolerance = std::fabs(1.0f / a.max * tolerance::half);
    return within(a.value, b.value, tolerance) && within(a.max, b.max, tolerance) &&
           within(a.min, b.min, tolerance);
}

bool operator==(const Bloom& a, const Bloom& b) {
    constexpr float eps = tolerance::float_epsilon;
    // The plain floats use an absolute 2^-23. Floats from 1 upwards lie at least that far apart,
    // so there the strict test passes only for identical numbers; smaller values may differ by
    // rounding.
    return within(a.basic_size, b.basic_size, eps) && near(a.lights_mask_level, b.lights_mask_level) &&
           within(a.edges_mask.edge_radius, b.edges_mask.edge_radius, eps) &&
           within(a.edges_mask.edge_width, b.edges_mask.edge_width, eps) &&
           within(a.edges_mask.edge_strength, b.edges_mask.edge_strength, eps) &&
           near(a.edges_mask.details_radius, b.edges_mask.details_radius) &&
           within(a.bloom.thresholds.upper_value, b.bloom.thresholds.upper_value, eps) &&
           within(a.bloom.thresholds.min, b.bloom.thresholds.min, eps) &&
           within(a.bloom.thresholds.max, b.bloom.thresholds.max, eps) &&
           near(a.bloom.diffusion_amount, b.bloom.diffusion_amount) &&
           near(a.bloom.brightness_amplify, b.bloom.brightness_amplify) &&
           within(a.bloom.inverse_mask.edge_radius, b.bloom.inverse_mask.edge_radius, eps) &&
           near(a.falloff, b.falloff) && near(a.saturation, b.saturation) && near(a.impact, b.impact);
}

bool operator==(const Halation& a, const Halation& b) {
    // basic_size has to match exactly here, whereas Bloom gives its own a small tolerance.
    return a.basic_size == b.basic_size && near(a.exposure.threshold, b.exposure.threshold) &&
           near(a.exposure.low, b.exposure.low) && near(a.exposure.high, b.exposure.high) &&
           near(a.local_diffusion, b.local_diffusion) && near(a.hue, b.hue) && near(a.power, b.power) &&
           near(a.smoothness, b.smoothness) && near(a.blue_compensation, b.blue_compensation) &&
           near(a.global_diffusion, b.global_diffusion) && near(a.opacity, b.opacity);
}

// scale, cluster_size and rotation take no part, so two sections that differ only in these compare
// equal.
bool operator==(const Grain& a, const Grain& b) {
    // The colour amount is checked twice in the fixed order of the members.
    return a.canvas_size.width == b.canvas_size.width && a.canvas_size.height == b.canvas_size.height &&
           nearlyEqual(a.amount, b.amount) && nearlyEqual(a.color, b.color) &&
           nearlyEqual(a.shadows, b.shadows) && nearlyEqual(a.midtones, b.midtones) &&
           nearlyEqual(a.highlights, b.highlights) && nearlyEqual(a.color, b.color) &&
           near(a.resolution_factor, b.resolution_factor) && a.is_colored == b.is_colored &&
           a.is_clustered == b.is_clustered && a.resolution_type == b.resolution_type && a.type == b.type;
}

bool operator==(const PatchState& a, const PatchState& b) {
    return a.id == b.id && near(a.amount, b.amount) && near(a.negative_balance, b.negative_balance) &&
           near(a.size_balance, b.size_balance) && near(a.opacity, b.opacity) && near(a.scale, b.scale) &&
           near(a.chromaticity, b.chromaticity);
}

bool operator==(const FilmDamage& a, const FilmDamage& b) {
    // The mutex is recursive, so a caller that already holds a's lock can still compare.
    std::scoped_lock guard(a.lock);
    if (a.period != b.period || a.length != b.length || a.period_jitter != b.period_jitter) return false;
    if (!near(a.opacity, b.opacity) || !near(a.chromaticity, b.chromaticity) ||
        !near(a.total_amount, b.total_amount))
        return false;
    for (const PatchState& entry : a.damage_types) {
        // Entries are paired by id, so list order does not matter. If a holds ids x and y and b
        // holds y, x and z, the result can be true, while b == a is false because z finds no
        // partner.
        const auto match = std::find_if(b.damage_types.begin(), b.damage_types.end(),
                                        [&](const PatchState& other) { return other.id == entry.id; });
        if (match == b.damage_types.end() || !(entry == *match)) return false;
    }
    return true;
}

bool operator==(const Overscan& a, const Overscan& b) {
    // Only the current value counts, with a fixed tolerance that does not depend on max; differing
    // ranges go unnoticed, unlike with near.
    const auto value = [](const RangedValue& x, const RangedValue& y) {
        return within(x.value, y.value, tolerance::overscan_value);
    };
    // Every member is evaluated (no early exit).
    bool equal = a.id == b.id;
    equal &= a.gate_shape_id == b.gate_shape_id;
    equal &= value(a.scale, b.scale);
    equal &= value(a.lens_zoom, b.lens_zoom);
    equal &= value(a.offset_x, b.offset_x);
    equal &= value(a.offset_y, b.offset_y);
    equal &= value(a.gate_defocus, b.gate_defocus);
    // Exposures of 0.5 and 0.5005 count as equal, 0.5 and 0.502 do not.
    equal &= within(a.exposure, b.exposure, tolerance::overscan_exposure);
    equal &= a.static_gate == b.static_gate;
    equal &= a.perforation_mode == b.perforation_mode;
    equal &= a.film_orientation == b.film_orientation;
    equal &= a.flip == b.flip;
    return equal;
}

} // namespace lumivant::states
