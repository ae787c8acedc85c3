// ACES AP0 and AP1 (ACEScg) primaries and the ACEScct log encoding.
#ifndef LMVT_SPACES_ACESCCT_H
#define LMVT_SPACES_ACESCCT_H

#include "framework/shaders/shared/spaces/LinearRgb.h"

// Converts colours between ACES AP0, ACEScg, the ACEScct log encoding, CIE XYZ and the RGB of
// LinearRgb.h. XYZ is the hub: each change of primaries goes through a matrix into XYZ and another
// out of it, and the log curve is applied per channel only to ACEScg values. The four-component
// forms carry w along. The last two functions also rescale the log value between the NORM_CC
// limits and apply the Rec.2020 curve on the RGB side.
#define ACES_CC_MIN (-0.35844748858447484f)
#define NORM_CC_MIN ACES_CC_MIN
#define ACES_CC_MAX 1.4679963120447153f
#define NORM_CC_MAX ACES_CC_MAX
#define ACES_CCT_MAX ACES_CC_MAX
#define ACES_CCT_MIN 0.0729055341958355f
#define ACES_C1 0.0078125f
#define ACES_C2 10.5402377416545f
#define ACES_C3 0.155251141552511f

// Multiplies a matrix given by its rows with c. Passing columns instead would apply the transposed
// matrix.
inline float3 lmvt_rows3(float3 r0, float3 r1, float3 r2, float3 c) { return (float3)(dot(r0, c), dot(r1, c), dot(r2, c)); }

// Each row's sum is the XYZ of ACEScg (1, 1, 1), about (0.953, 1, 1.009). That is the ACES white
// and not D65, and no step here adapts one white to the other.
LMVT_OVERLOAD inline float3 acescg_to_xyzw(float3 c) {
    return lmvt_rows3((float3)(0.6624541811085053f, 0.13400420645643313f, 0.15618768700490782f),
                      (float3)(0.27222871678091454f, 0.6740817658111483f, 0.05368951740793706f),
                      (float3)(-0.005574649490394108f, 0.004060733528982825f, 1.0103391003129973f), c);
}
LMVT_OVERLOAD inline float4 acescg_to_xyzw(float4 c) { return (float4)(acescg_to_xyzw(c.xyz), c.w); }

LMVT_OVERLOAD inline float3 xyzw_to_acescg(float3 c) {
    return lmvt_rows3((float3)(1.6410233796943259f, -0.32480329418479004f, -0.23642469523761225f),
                      (float3)(-0.663662858722983f, 1.615331591657338f, 0.01675634768553015f),
                      (float3)(0.01172189432837537f, -0.008284441996237407f, 0.9883948585390213f), c);
}
LMVT_OVERLOAD inline float4 xyzw_to_acescg(float4 c) { return (float4)(xyzw_to_acescg(c.xyz), c.w); }

LMVT_OVERLOAD inline float3 aces_ap0_to_xyzw(float3 c) {
    return lmvt_rows3((float3)(0.9525523959381857f, 0.0f, 9.367863166046855e-05f),
                      (float3)(0.34396644976507507f, 0.7281660966134857f, -0.07213254637856079f),
                      (float3)(0.0f, 0.0f, 1.0088251843515859f), c);
}
LMVT_OVERLOAD inline float4 aces_ap0_to_xyzw(float4 c) { return (float4)(aces_ap0_to_xyzw(c.xyz), c.w); }

LMVT_OVERLOAD inline float3 xyzw_to_aces_ap0(float3 c) {
    return lmvt_rows3((float3)(1.0498110174979742f, 0.0f, -9.748454057925287e-05f),
                      (float3)(-0.49590302307731976f, 1.3733130458157063f, 0.09824003605730999f),
                      (float3)(0.0f, 0.0f, 0.991252018200499f), c);
}
LMVT_OVERLOAD inline float4 xyzw_to_aces_ap0(float4 c) { return (float4)(xyzw_to_aces_ap0(c.xyz), c.w); }

// Inverse of acescg_to_acescct_c. The straight part ends at 0.155251, which gives (0.155251 -
// 0.072906) / 10.5402 = 0.0078125, just where the exponential part starts.
inline float acescct_to_acescg_c(float c) {
    if (c <= ACES_C3)
        return (c - ACES_CCT_MIN) / ACES_C2;
    if (c < ACES_CCT_MAX)
        return exp2(17.52f * c - 9.72f);
    // Codes from ACES_CCT_MAX upwards stop at 65504, the largest finite half float.
    return 65504.0f;
}

// Values up to 2^-7, negative ones included, take the straight line, so log2 never sees zero or
// less. At 2^-7 the log part gives (-7 + 9.72) / 17.52 = 0.155251, so both parts meet.
inline float acescg_to_acescct_c(float c) {
    if (c <= ACES_C1)
        return ACES_C2 * c + ACES_CCT_MIN;
    return (log2(c) + 9.72f) / 17.52f;
}

inline float3 lmvt_acescct_to_acescg(float3 c) {
    return (float3)(acescct_to_acescg_c(c.x), acescct_to_acescg_c(c.y), acescct_to_acescg_c(c.z));
}
inline float3 lmvt_acescg_to_acescct(float3 c) {
    return (float3)(acescg_to_acescct_c(c.x), acescg_to_acescct_c(c.y), acescg_to_acescct_c(c.z));
}

// Does not clamp, so denormalize_acescct can undo it outside 0..1 too. The limits must differ in
// each component, or this divides by zero.
LMVT_OVERLOAD inline float4 normalize_acescct(float4 v, float4 min_value, float4 max_value) {
    return (v - min_value) / (max_value - min_value);
}
LMVT_OVERLOAD inline float3 normalize_acescct(float3 v, float3 min_value, float3 max_value) {
    return (v - min_value) / (max_value - min_value);
}
LMVT_OVERLOAD inline float4 denormalize_acescct(float4 n, float4 min_value, float4 max_value) {
    return n * (max_value - min_value) + min_value;
}
LMVT_OVERLOAD inline float3 denormalize_acescct(float3 n, float3 min_value, float3 max_value) {
    return n * (max_value - min_value) + min_value;
}

inline float4 aces_ap0_to_acescct(float4 c) {
    return (float4)(lmvt_acescg_to_acescct(xyzw_to_acescg(aces_ap0_to_xyzw(c.xyz))), c.w);
}

inline float4 acescct_to_aces_ap0(float4 c) {
    return (float4)(xyzw_to_aces_ap0(acescg_to_xyzw(lmvt_acescct_to_acescg(c.xyz))), c.w);
}

// The w limits 0 and 1 let alpha pass through the rescaling unchanged.
#define LMVT_ACESCCT_NORM_MIN ((float4)(NORM_CC_MIN, NORM_CC_MIN, NORM_CC_MIN, 0.0f))
#define LMVT_ACESCCT_NORM_MAX ((float4)(NORM_CC_MAX, NORM_CC_MAX, NORM_CC_MAX, 1.0f))

// The result is encoded with the Rec.2020 curve, not linear. The input is first mapped from
// NORM_CC_MIN..NORM_CC_MAX to 0..1 and only then read as ACEScct: 0 becomes 0.3584 / 1.8264 =
// 0.196.
inline float4 acescct_to_linear_rgb(float4 c) {
    const float4 n = normalize_acescct(c, LMVT_ACESCCT_NORM_MIN, LMVT_ACESCCT_NORM_MAX);
    const float3 rgb = xyzw_to_rgb(acescg_to_xyzw(lmvt_acescct_to_acescg(n.xyz)));
    return (float4)(rec2020_gamma_encode(rgb), n.w);
}

// Runs the steps of acescct_to_linear_rgb backwards, so c must hold Rec.2020-encoded RGB.
inline float4 linear_rgb_to_acescct(float4 c) {
    const float3 cct = lmvt_acescg_to_acescct(xyzw_to_acescg(rgb_to_xyzw(rec2020_gamma_decode(c.xyz))));
    return denormalize_acescct((float4)(cct, c.w), LMVT_ACESCCT_NORM_MIN, LMVT_ACESCCT_NORM_MAX);
}

#endif
