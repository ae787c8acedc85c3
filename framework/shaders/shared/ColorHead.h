// The colour head of an enlarger and a print toner: the light of cyan, magenta and yellow filters
// added, the input's lightness restored, three tonal bands tinted by colour temperature (split
// toning), and the result blended over the input normally or at the input's luminance.
// kernel_color_head, bound by ColorHeadKernel from C = State.print_options.color_head and
// T = State.print_options.toning (t = 1 while T.enabled, else 0):
//   inTexture, outTexture  the chain's textures
//   overscan_mask          the overscan stage's gate mask; 1 x 1 when there is none
//   yellow, magenta, cyan  C.yellow, C.magenta, C.cyan, mapped (-1 .. 1)
//   compensation           1
//   preserve_exposure      C.preserve_exposure, mapped (0 .. 1)
//   shadows_tone           T.shadows, mapped (-0.8 .. 0.8), times t
//   midtones_tone          T.midtones, mapped (-0.65 .. 0.65), times t
//   highlights_tone        T.highlights, mapped (-0.8 .. 0.8), times t
//   opacity                C.blending.opacity, mapped (0 .. 1)
//   blending               LMVT_Color while C.preserve_density, else LMVT_Normal
#ifndef LMVT_COLOR_HEAD_H
#define LMVT_COLOR_HEAD_H

#include "framework/shaders/shared/ColorUtils.h"
#include "framework/shaders/shared/GrainUtils.h"
#include "framework/shaders/shared/WhiteBalance.h"

// The colour's Lab lightness moved towards the input's by amount, then mixed in by compensation.
inline float3 lmvt_restore_lightness(float3 color, float input_lightness, float amount, float compensation) {
    float3 lab = IMPrgb2lab(color);
    lab.x = mix(lab.x, input_lightness, amount);
    return mix(color, IMPlab2rgb(lab), compensation);
}

// One pixel of the stage at gid of an image of the given size (the kernel below, and the base
// chain's fused run).
LMVT_PIXEL_FUNCTION float4 color_head_pixel(float4 c, int2 gid, int2 size, texture2d_in overscan_mask, float yellow,
                               float magenta, float cyan, float compensation, float preserve_exposure,
                               float shadows_tone, float midtones_tone, float highlights_tone, float opacity,
                               int blending) {
    const float3 rgb = c.xyz;
    const float3 filters = (1.0f - (float3)(29.0f, 203.0f, 234.0f) / 255.0f) * cyan +
                           (1.0f - (float3)(227.0f, 24.0f, 227.0f) / 255.0f) * magenta +
                           (1.0f - (float3)(249.0f, 227.0f, 28.0f) / 255.0f) * yellow;
    const float input_lightness = IMPrgb2lab(rgb).x;
    float3 result = 1.0f - ((1.0f - rgb) - filters / 3.0f);
    result = lmvt_restore_lightness(result, input_lightness, preserve_exposure, compensation);
    result = blend(rgb, result, blending, 1.0f);

    const float luma = dot(result, kIMP_Y_YUV_factor);
    const float ws = get_split_opacity(luma, -0.05f, 0.3f);
    const float wm = get_split_opacity(luma, 0.5f, 0.2f);
    const float wh = get_split_opacity(luma, 1.0f, 0.2f);
    // Midtones first, then shadows, then highlights.
    float3 toning = clamp(mix(result, source_white_balance(result, midtones_tone, 0.0f), wm), 0.0f, 1.0f);
    toning = clamp(mix(toning, source_white_balance(result, shadows_tone, 0.0f), ws), 0.0f, 1.0f);
    toning = clamp(mix(toning, source_white_balance(result, highlights_tone, 0.0f), wh), 0.0f, 1.0f);
    toning = lmvt_restore_lightness(toning, input_lightness, preserve_exposure, compensation);

    const int2 mask_size = texture_dim(overscan_mask);
    if (mask_size.x > 1 && mask_size.y > 1)
        toning = mix(c.xyz, toning, sampled_color(overscan_mask, size, gid).xyz);
    // The blend weighs the opacity twice (opacity² of the way in Normal mode).
    return (float4)(blend(rgb, toning, blending, opacity), c.w);
}

__kernel void kernel_color_head(LMVT_TEXTURE2D_IN(inTexture), LMVT_TEXTURE2D_OUT(outTexture),
                                LMVT_TEXTURE2D_IN(overscan_mask), float yellow, float magenta, float cyan,
                                float compensation, float preserve_exposure, float shadows_tone, float midtones_tone,
                                float highlights_tone, float opacity, int blending) {
    LMVT_TEXTURES(inTexture, outTexture, overscan_mask);
    const int2 gid = (int2)(get_global_id(0), get_global_id(1));
    const int2 size = texture_dim(outTexture);
    if (gid.x >= size.x || gid.y >= size.y)
        return;
    write_image(outTexture, gid,
                color_head_pixel(sampled_color(inTexture, size, gid), gid, size, overscan_mask, yellow, magenta, cyan,
                                 compensation, preserve_exposure, shadows_tone, midtones_tone, highlights_tone,
                                 opacity, blending));
}

#endif
