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

// A sigmoid through 0 that maps 1 to 1, and its inverse (defined for x in [-1, 1]).
inline float normalized_sigmoid(float x, float sg) {
    return (1.0f / (2.0f / (1.0f + exp(-sg)) - 1.0f)) * (2.0f / (1.0f + exp(-x * sg)) - 1.0f);
}

inline float normalized_inverse_sigmoid(float x, float sg) {
    return -log(1.0f / ((x * (2.0f / (1.0f + exp(-sg)) - 1.0f)) / 2.0f + 0.5f) - 1.0f) / sg;
}

inline float boost_luma(float x, float base_line, float sg) {
    const float base = 0.5f + base_line;
    x -= base;
    if (fabs(sg) >= 0.0001f)
        x = normalized_sigmoid(x, sg);
    return x + base;
}

inline float un_boost_luma(float x, float base_line, float sg) {
    const float base = 0.5f + base_line;
    x -= base;
    if (fabs(sg) >= 0.0001f)
        x = normalized_inverse_sigmoid(x, sg);
    return x + base;
}

inline float boost_color(float x, float sg) { return fabs(sg) >= 0.0001f ? normalized_sigmoid(2.0f * x, sg) / 2.0f : x; }

inline float un_boost_color(float x, float sg) { return fabs(sg) >= 0.0001f ? normalized_inverse_sigmoid(x, sg) : x; }

__kernel void kernel_lumivant_source_boost(LMVT_TEXTURE2D_IN(inTexture), LMVT_TEXTURE2D_OUT(outTexture),
                                           float exposure, float gain, float base_line_in, float gain_color,
                                           float color_boost, uint developer_enabled) {
    LMVT_TEXTURES(inTexture, outTexture);
    const int2 gid = (int2)(get_global_id(0), get_global_id(1));
    const int2 size = texture_dim(outTexture);
    if (gid.x >= size.x || gid.y >= size.y)
        return;
    const float4 input = sampled_color(inTexture, size, gid);
    float3 rgb = input.xyz;
    if (developer_enabled != 0) {
        // The inverse sigmoid is defined inside [0, 1] only; the stage clamps its output anyway.
        rgb = clamp(rgb, 0.0f, 1.0f);
        const float sg = 5.0f * gain;
        const float base_line = -base_line_in;
        const float3 rgb_color = rgb;
        if (sg >= 0.0f)
            rgb = (float3)(boost_luma(rgb.x, base_line, sg), boost_luma(rgb.y, base_line, sg),
                           boost_luma(rgb.z, base_line, sg));
        else
            rgb = (float3)(un_boost_luma(rgb.x, base_line, -sg), un_boost_luma(rgb.y, base_line, -sg),
                           un_boost_luma(rgb.z, base_line, -sg));
        rgb = clamp(rgb, 0.0f, 1.0f);
        // The input's hue carrying the curve's luminance, or the per-channel curve whole.
        rgb = mix(blend(rgb_color, rgb, LMVT_Luminosity, 1.0f), rgb, gain_color);
        float3 yuv = IMPrgb2yuv_n(rgb);
        // Never exactly 0: a zero boost takes the boost branch, which then skips the curve.
        const float cb = 5.0f * color_boost + 0.00001f;
        if (cb >= 0.0f)
            yuv.yz = (float2)(boost_color(yuv.y, cb), boost_color(yuv.z, cb));
        else
            yuv.yz = (float2)(un_boost_color(yuv.y, -cb), un_boost_color(yuv.z, -cb));
        rgb = IMPyuv_n2rgb(yuv);
    }
    rgb = clamp(rgb * exp2(exposure), 0.0f, 1.0f);
    write_image(outTexture, gid, (float4)(rgb, input.w));
}

#endif
