// The blend device function with its nine modes, shared by the library's and the film-effect
// kernels.
#ifndef LUMIVANT_KERNELS_BLEND_H
#define LUMIVANT_KERNELS_BLEND_H

#include "gpu/TransformTypes.h"

#define LMVT_REC601_LUMA ((float3)(0.299f, 0.587f, 0.114f))

inline float rec601_luma(float3 c) { return dot(c, LMVT_REC601_LUMA); }

// Pulls a colour back into gamut around its luma: first below 0, then above 1, the second step
// working on what the first left with the maximum taken at the start. A grey outside [0, 1] has
// nothing to pull (its channels equal its luma) and stays as it is instead of becoming 0 / 0.
inline float3 clipcolor(float3 c) {
    const float l = rec601_luma(c);
    const float n = fmin(fmin(c.x, c.y), c.z);
    const float x = fmax(fmax(c.x, c.y), c.z);
    if (n < 0.0f && l > n)
        c = l + (c - l) * l / (l - n);
    if (x > 1.0f && x > l)
        c = l + (c - l) * (1.0f - l) / (x - l);
    return c;
}

inline float3 setlum(float3 c, float l) { return clipcolor(c + (l - rec601_luma(c))); }

inline float4 blend_normal(float4 b, float4 o) {
    const float a = o.w + b.w * (1.0f - o.w);
    const float d = a <= 0.0f ? a + 1.0f : a;
    const float3 rgb = (o.xyz * o.w + b.xyz * b.w * (1.0f - o.w)) / d;
    return clamp((float4)(rgb, a), 0.0f, 1.0f);
}

inline float4 blend_luminosity(float4 b, float4 o) {
    return (float4)(b.xyz * (1.0f - o.w) + setlum(b.xyz, rec601_luma(o.xyz)) * o.w, b.w);
}

inline float4 blend_color(float4 b, float4 o) {
    return (float4)(b.xyz * (1.0f - o.w) + setlum(o.xyz, rec601_luma(b.xyz)) * o.w, b.w);
}

inline float blend_overlay_channel(float bc, float ba, float oc, float oa) {
    if (2.0f * bc < ba)
        return 2.0f * oc * bc + oc * (1.0f - ba) + bc * (1.0f - oa);
    return oa * ba - 2.0f * (ba - bc) * (oa - oc) + oc * (1.0f - ba) + bc * (1.0f - oa);
}

inline float4 blend_overlay(float4 b, float4 o) {
    return (float4)(blend_overlay_channel(b.x, b.w, o.x, o.w), blend_overlay_channel(b.y, b.w, o.y, o.w),
                    blend_overlay_channel(b.z, b.w, o.z, o.w), 1.0f);
}

inline float4 blend_add(float4 b, float4 o) {
    const float3 rgb = b.xyz + (clamp(b.xyz + o.xyz, 0.0f, 1.0f) - b.xyz) * o.w;
    return clamp((float4)(rgb, 1.0f), 0.0f, 1.0f);
}

inline float4 blend_subtract(float4 b, float4 o) {
    const float3 rgb = b.xyz + (clamp(b.xyz - o.xyz, 0.0f, 1.0f) - b.xyz) * o.w;
    return clamp((float4)(rgb, 1.0f), 0.0f, 1.0f);
}

// The opacity, clamped to [0, 1], acts as the overlay's alpha (its fourth component) and again in
// the final mix (its colour components), so Normal over opaque colours moves opacity² of the way.
__attribute__((overloadable)) inline float4 blend(float4 base, float4 overlay, int mode, float4 opacity) {
    const float4 o = clamp(opacity, 0.0f, 1.0f);
    const float3 k = o.xyz;
    float4 result = (float4)(overlay.xyz, o.w);
    switch (mode) {
    case LMVT_Normal: result = blend_normal(base, result); break;
    case LMVT_Luminosity: result = blend_luminosity(base, result); break;
    case LMVT_Color: result = blend_color(base, result); break;
    case LMVT_Overlay: result = blend_overlay(base, result); break;
    case LMVT_Mix: result = base + (overlay - base) * o.w; break;
    case LMVT_Min: result = base + (fmin(overlay, base) - base) * o.w; break;
    case LMVT_Max: result = base + (fmax(overlay, base) - base) * o.w; break;
    case LMVT_Add: result = blend_add(base, result); break;
    case LMVT_Subtract: result = blend_subtract(base, result); break;
    default: break;
    }
    return (float4)(base.xyz + (result.xyz - base.xyz) * k, result.w);
}

__attribute__((overloadable)) inline float4 blend(float4 base, float4 overlay, int mode, float opacity) {
    return blend(base, overlay, mode, (float4)(opacity));
}

__attribute__((overloadable)) inline float3 blend(float3 base, float3 overlay, int mode, float opacity) {
    return blend((float4)(base, 1.0f), (float4)(overlay, 1.0f), mode, (float4)(opacity)).xyz;
}

#endif
