// Source boost, the developer of the input stage: exposure compensation and, with the developer
// on, an S-curve around a movable midtone, luminance or full-colour contrast, and a chroma boost
// or cut in YUV.
// kernel_lumivant_source_boost, bound by SourceBoost:
//   inTexture, outTexture  the chain's textures
//   exposure               State.input.camera.exposure.compensation (stops)
//   gain                   State.input.developer.contrast, mapped (-1 .. 1)
//   base_line_in           State.input.developer.midtone_point, mapped (-0.5 .. 0.5)
//   gain_color             State.input.developer.color_contrast, mapped (0 .. 1)
//   color_boost            State.input.developer.color_boost, mapped (-1 .. 1)
//   developer_enabled      State.input.developer.enabled
#ifndef LMVT_SOURCE_BOOST_H
#define LMVT_SOURCE_BOOST_H

#include "framework/shaders/shared/ColorUtils.h"

// The curves for one value and, with the same bodies, for whole colours (T: float, float2, float3),
// on the inline exp and log (PoCL's are calls per channel). The steepness sg is the same for every
// pixel.
#define LMVT_SOURCE_BOOST_CURVES(T)                                                                                    \
    /* A sigmoid through 0 that maps 1 to 1, and its inverse (defined for x in [-1, 1]). */                           \
    LMVT_OVERLOAD inline T normalized_sigmoid(T x, float sg) {                                                         \
        return (1.0f / (2.0f / (1.0f + lmvt_exp(-sg)) - 1.0f)) * (2.0f / (1.0f + lmvt_exp(-x * sg)) - 1.0f);           \
    }                                                                                                                  \
    LMVT_OVERLOAD inline T normalized_inverse_sigmoid(T x, float sg) {                                                 \
        return -lmvt_log_positive(1.0f / ((x * (2.0f / (1.0f + lmvt_exp(-sg)) - 1.0f)) / 2.0f + 0.5f) - 1.0f) / sg;    \
    }                                                                                                                  \
    LMVT_OVERLOAD inline T boost_luma(T x, float base_line, float sg) {                                                \
        const float base = 0.5f + base_line;                                                                           \
        x -= base;                                                                                                     \
        if (fabs(sg) >= 0.0001f)                                                                                       \
            x = normalized_sigmoid(x, sg);                                                                             \
        return x + base;                                                                                               \
    }                                                                                                                  \
    LMVT_OVERLOAD inline T un_boost_luma(T x, float base_line, float sg) {                                             \
        const float base = 0.5f + base_line;                                                                           \
        x -= base;                                                                                                     \
        if (fabs(sg) >= 0.0001f)                                                                                       \
            x = normalized_inverse_sigmoid(x, sg);                                                                     \
        return x + base;                                                                                               \
    }                                                                                                                  \
    LMVT_OVERLOAD inline T boost_color(T x, float sg) {                                                                \
        return fabs(sg) >= 0.0001f ? normalized_sigmoid(2.0f * x, sg) / 2.0f : x;                                      \
    }                                                                                                                  \
    LMVT_OVERLOAD inline T un_boost_color(T x, float sg) {                                                             \
        return fabs(sg) >= 0.0001f ? normalized_inverse_sigmoid(x, sg) : x;                                            \
    }
LMVT_SOURCE_BOOST_CURVES(float)
LMVT_SOURCE_BOOST_CURVES(float2)
LMVT_SOURCE_BOOST_CURVES(float3)
#undef LMVT_SOURCE_BOOST_CURVES

// One pixel of the stage (the kernel below, and the base chain's fused run).
LMVT_PIXEL_FUNCTION float4 source_boost_pixel(float4 input, float exposure, float gain, float base_line_in, float gain_color,
                                 float color_boost, uint developer_enabled) {
    float3 rgb = input.xyz;
    if (developer_enabled != 0) {
        // The luminosity blend takes the input's own colour, outside [0, 1] too; the curves take it
        // clamped (the inverse sigmoid is defined inside [0, 1] only).
        const float3 rgb_color = rgb;
        rgb = clamp(rgb, 0.0f, 1.0f);
        const float sg = 5.0f * gain;
        const float base_line = -base_line_in;
        if (sg >= 0.0f)
            rgb = boost_luma(rgb, base_line, sg);
        else
            rgb = un_boost_luma(rgb, base_line, -sg);
        rgb = clamp(rgb, 0.0f, 1.0f);
        // The input's hue carrying the curve's luminance, or the per-channel curve whole.
        rgb = mix(blend(rgb_color, rgb, LMVT_Luminosity, 1.0f), rgb, gain_color);
        float3 yuv = IMPrgb2yuv_n(rgb);
        // Never exactly 0: a zero boost takes the boost branch, which then skips the curve.
        const float cb = 5.0f * color_boost + 0.00001f;
        if (cb >= 0.0f)
            yuv.yz = boost_color(yuv.yz, cb);
        else
            yuv.yz = un_boost_color(yuv.yz, -cb);
        rgb = IMPyuv_n2rgb(yuv);
    }
    rgb = clamp(rgb * lmvt_exp2(exposure), 0.0f, 1.0f);
    return (float4)(rgb, input.w);
}

__kernel void kernel_lumivant_source_boost(LMVT_TEXTURE2D_IN(inTexture), LMVT_TEXTURE2D_OUT(outTexture),
                                           float exposure, float gain, float base_line_in, float gain_color,
                                           float color_boost, uint developer_enabled) {
    LMVT_TEXTURES(inTexture, outTexture);
    const int2 gid = (int2)(get_global_id(0), get_global_id(1));
    const int2 size = texture_dim(outTexture);
    if (gid.x >= size.x || gid.y >= size.y)
        return;
    write_image(outTexture, gid,
                source_boost_pixel(sampled_color(inTexture, size, gid), exposure, gain, base_line_in, gain_color,
                                   color_boost, developer_enabled));
}

#endif
