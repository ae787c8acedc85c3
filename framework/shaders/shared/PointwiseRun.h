// A run of the base chain's pointwise stages as one pass: each item reads a strip of
// LMVT_POINTWISE_RUN_STRIP pixels of one row once, applies every stage of the run in chain order
// through the stage's own pixel function, and writes the strip once, instead of one full-image read
// and write per stage. The strip goes through one stage at a time: on PoCL's CPU device, where a
// work group is a loop over its items, a single pixel taken through every stage made that loop hold
// every stage's values at once and cost up to twice the processor time of the stages' own kernels
// (with the film profile and the colour-space transforms); a stage's loop over the strip is as
// small as its own kernel's, and the strip stays in the item's private memory.
// kernel_film_pointwise_run, bound by PointwiseRunKernel:
//   inTexture, outTexture  the chain's textures
//   then, per stage slot in chain order: `<slot>_runs` (1: the stage is part of this run), followed
//   by exactly the arguments the stage's own kernel takes after its two textures, bound by the
//   stage's own host class (left at neutral values when the slot is not part of the run):
//   input transform, source boost, white balance, film compression, film print, film normalize,
//   film profile, print profile, cineon print transform, film expand, colour head, film
//   saturation, output transform;
//   then the baked cube of a sub-run of pure colour stages (PointwiseCube.h): cube_runs (0: none),
//   the cube, its domain, and the first and last slot it stands for;
//   then the output blend that follows the chain (OutputBlend.h), when the run ends the chain and
//   takes it as its last step: blend_runs (0: none), the unprocessed image and the opacity.
#ifndef LMVT_POINTWISE_RUN_H
#define LMVT_POINTWISE_RUN_H

#include "framework/shaders/shared/ColorHead.h"
#include "framework/shaders/shared/FilmCompression.h"
#include "framework/shaders/shared/FilmExpand.h"
#include "framework/shaders/shared/FilmNormalize.h"
#include "framework/shaders/shared/FilmPrint.h"
#include "framework/shaders/shared/FilmProfile.h"
#include "framework/shaders/shared/FilmSaturation.h"
#include "framework/shaders/shared/OutputBlend.h"
#include "framework/shaders/shared/PointwiseRunStrip.h"
#include "framework/shaders/shared/SourceBoost.h"
#include "framework/shaders/shared/WhiteBalance.h"

// The arguments of kernel_stream_transform_ext after its textures.
#define LMVT_RUN_TRANSFORM(p)                                                                                          \
    uint p##_runs, LMVT_TEXTURE3D_IN(p##_lut), LMVT_GammaParameters p##_gamma, LMVT_LogParameters p##_log,             \
        float16 p##_forward_matrix, float16 p##_inverse_matrix, int p##_direction, uint p##_lut_enabled,               \
        uint p##_function_enabled, float p##_impact
#define LMVT_RUN_TRANSFORM_PIXEL(STAGE, slot, p)                                                                       \
    STAGE(slot, p##_runs)                                                                                              \
    strip[i] = stream_transform_pixel(strip[i], p##_lut, p##_gamma, p##_log, p##_direction, p##_lut_enabled,           \
                                      p##_function_enabled, p##_impact);
// The arguments of kernel_lumivant_film_profile after its textures.
#define LMVT_RUN_PROFILE(p)                                                                                            \
    uint p##_runs, LMVT_TEXTURE3D_IN(p##_under), LMVT_TEXTURE3D_IN(p##_normal), LMVT_TEXTURE3D_IN(p##_over),           \
        float p##_opacity, float p##_iso_index, float p##_mixing_opacity, uint p##_compression_enabled,                \
        float p##_compression_impact, uint p##_compensate_paper
#define LMVT_RUN_PROFILE_PIXEL(STAGE, slot, p)                                                                         \
    STAGE(slot, p##_runs)                                                                                              \
    strip[i] = film_profile_pixel(strip[i], p##_under, p##_normal, p##_over, p##_opacity, p##_iso_index,               \
                                  p##_mixing_opacity, p##_compression_enabled, p##_compression_impact,                 \
                                  p##_compensate_paper);

// Every stage slot's arguments, in chain order (kernel_film_pointwise_run and kernel_film_pointwise_cube).
#define LMVT_POINTWISE_RUN_PARAMETERS                                                                                  \
    LMVT_RUN_TRANSFORM(input), uint boost_runs, float boost_exposure, float boost_gain, float boost_base_line_in,       \
        float boost_gain_color, float boost_color_boost, uint boost_developer_enabled, uint balance_runs,              \
        float balance_temperature, float balance_tint, uint compression_runs, float compression_highlights_tone,       \
        float compression_highlights_threshold, float compression_white_point, float compression_preserve_saturation,  \
        uint print_runs, LMVT_TEXTURE3D_IN(print_lut), float print_opacity, uint normalize_runs,                       \
        uint normalize_direction, LMVT_RUN_PROFILE(film), LMVT_RUN_PROFILE(paper), LMVT_RUN_TRANSFORM(cineon),         \
        uint expand_runs, float expand_black_point, float expand_white_point, float expand_impact, int expand_mode,    \
        uint head_runs, LMVT_TEXTURE2D_IN(head_mask), float head_yellow, float head_magenta, float head_cyan,          \
        float head_compensation, float head_preserve_exposure, float head_shadows_tone, float head_midtones_tone,      \
        float head_highlights_tone, float head_opacity, int head_blending, uint saturation_runs,                       \
        float saturation_level, float saturation_saturation, LMVT_RUN_TRANSFORM(output)
#define LMVT_POINTWISE_RUN_TEXTURES                                                                                    \
    LMVT_TEXTURES(input_lut, print_lut, cineon_lut, output_lut, head_mask);                                            \
    LMVT_TEXTURES(film_under, film_normal, film_over, paper_under, paper_normal, paper_over)

// The stages over the strip's n pixels (strip[i], i < n; the strip starts at x0 of row y of an
// image of `size`), in chain order. STAGE(slot, runs) opens the loop of the stage in that slot
// (numbered from 0 in chain order; the colour head, slot 10, is the one stage that reads its
// position and a mask: it is never baked into a cube).
#define LMVT_POINTWISE_RUN_STAGES(STAGE)                                                                               \
    LMVT_RUN_TRANSFORM_PIXEL(STAGE, 0, input)                                                                          \
    STAGE(1, boost_runs)                                                                                               \
    strip[i] = source_boost_pixel(strip[i], boost_exposure, boost_gain, boost_base_line_in, boost_gain_color,          \
                                  boost_color_boost, boost_developer_enabled);                                         \
    STAGE(2, balance_runs) strip[i] = white_balance_pixel(strip[i], balance_temperature, balance_tint);                 \
    STAGE(3, compression_runs)                                                                                         \
    strip[i] = film_compression_pixel(strip[i], compression_highlights_tone, compression_highlights_threshold,          \
                                      compression_white_point, compression_preserve_saturation);                       \
    STAGE(4, print_runs) strip[i] = film_print_pixel(strip[i], print_lut, print_opacity);                              \
    STAGE(5, normalize_runs) strip[i] = film_normalize_pixel(strip[i], normalize_direction);                           \
    LMVT_RUN_PROFILE_PIXEL(STAGE, 6, film)                                                                             \
    LMVT_RUN_PROFILE_PIXEL(STAGE, 7, paper)                                                                            \
    LMVT_RUN_TRANSFORM_PIXEL(STAGE, 8, cineon)                                                                         \
    STAGE(9, expand_runs)                                                                                              \
    strip[i] = film_expand_pixel(strip[i], expand_black_point, expand_white_point, expand_impact, expand_mode);        \
    STAGE(10, head_runs)                                                                                               \
    strip[i] = color_head_pixel(strip[i], (int2)(x0 + i, y), size, head_mask, head_yellow, head_magenta, head_cyan,    \
                                head_compensation, head_preserve_exposure, head_shadows_tone, head_midtones_tone,      \
                                head_highlights_tone, head_opacity, head_blending);                                    \
    STAGE(11, saturation_runs) strip[i] = film_saturation_pixel(strip[i], saturation_level, saturation_saturation);    \
    LMVT_RUN_TRANSFORM_PIXEL(STAGE, 12, output)

// A colour of the run and its place in the cube (kernel_film_pointwise_cube): the domain
// (low, scale, power, 0) maps each channel to t = (c - low) * scale, in [0, 1] inside the
// domain, and the cube's grid is even in t^(1 / power) (a power above 1 puts more grid points
// near low).
inline float3 lmvt_run_cube_position(float3 t, float4 domain) {
    return domain.z == 1.0f ? t : positive_pow(t, 1.0f / domain.z);
}
inline float3 lmvt_run_cube_colour(float3 u, float4 domain) {
    return (domain.z == 1.0f ? u : positive_pow(u, domain.z)) / domain.y + domain.x;
}

// The cube's trilinear value at grid position u in [0, 1] on each axis (as lmvt_cube_at). With
// buffer textures the grid cell is found from u directly: u lies inside the cube (the run checks
// it), so the mirror folding, the texel-centre offsets and the edge clamps of the general sampler
// have nothing to do, and the lookup is the run's largest cost on a CPU device.
#ifdef LUMIVANT_TEXTURE_BUFFERS
inline float4 lmvt_run_cube_at(lmvt_texture cube, float3 u) {
    const int side = cube.info.x;
    const float3 g = u * (float)(side - 1);
    const int3 i0 = min(convert_int3(g), (int3)(side - 2));
    const float3 a = g - convert_float3(i0);
    const int plane = side * side;
    __global const float4* r00 = cube.texels + i0.z * plane + i0.y * side + i0.x;
    __global const float4* r10 = r00 + side;
    __global const float4* r01 = r00 + plane;
    __global const float4* r11 = r01 + side;
    return mix(mix(mix(r00[0], r00[1], a.x), mix(r10[0], r10[1], a.x), a.y),
               mix(mix(r01[0], r01[1], a.x), mix(r11[0], r11[1], a.x), a.y), a.z);
}
#else
inline float4 lmvt_run_cube_at(texture3d_in cube, float3 u) { return lmvt_cube_at(cube, u); }
#endif

// The stages of slots cube_first to cube_last baked into the cube: where the strip reaches
// cube_first, an opaque pixel whose colour lies in the cube's domain takes the cube's value and
// skips those stages; any other pixel (outside the domain, not a number, or not opaque: some
// stages blend by alpha or set it, and the cube is baked at alpha 1) goes through them. A strip
// whose pixels all took the cube's value skips the baked stages' loops altogether: on PoCL a loop
// whose every pixel is skipped still cost as much as running the stage. Without a cube no slot is
// skipped, whatever range is bound.
#define LMVT_RUN_CUBE(slot)                                                                                            \
    if (cube_runs != 0 && (slot) == cube_first)                                                                        \
        for (int i = 0; i < n; ++i) {                                                                                  \
            const float3 t = (strip[i].xyz - cube_domain.x) * cube_domain.y;                                           \
            /* One vector test of the three channels: six scalar tests and branches cost more. */                     \
            baked[i] = all(isgreaterequal(t, (float3)(0.0f)) & islessequal(t, (float3)(1.0f))) &&                      \
                       strip[i].w == 1.0f;                                                                             \
            if (baked[i])                                                                                              \
                strip[i] = lmvt_run_cube_at(cube, lmvt_run_cube_position(t, cube_domain));                             \
            else                                                                                                       \
                ++unbaked;                                                                                             \
        }
#define LMVT_RUN_STAGE(slot, runs)                                                                                     \
    LMVT_RUN_CUBE(slot)                                                                                                \
    if (runs != 0 && (cube_runs == 0 || unbaked != 0 || (slot) < cube_first || (slot) > cube_last))                    \
        for (int i = 0; i < n; ++i)                                                                                    \
            if (baked[i] == 0 || (slot) < cube_first || (slot) > cube_last)

__kernel void kernel_film_pointwise_run(LMVT_TEXTURE2D_IN(inTexture), LMVT_TEXTURE2D_OUT(outTexture),
                                        LMVT_POINTWISE_RUN_PARAMETERS, uint cube_runs, LMVT_TEXTURE3D_IN(cube),
                                        float4 cube_domain, uint cube_first, uint cube_last, uint blend_runs,
                                        LMVT_TEXTURE2D_IN(blend_original), float blend_opacity) {
    LMVT_TEXTURES(inTexture, outTexture, cube, blend_original);
    LMVT_POINTWISE_RUN_TEXTURES;
    const int2 size = texture_dim(outTexture);
    const int x0 = (int)get_global_id(0) * LMVT_POINTWISE_RUN_STRIP;
    const int y = (int)get_global_id(1);
    if (x0 >= size.x || y >= size.y)
        return;
    const int n = min(LMVT_POINTWISE_RUN_STRIP, size.x - x0);
    float4 strip[LMVT_POINTWISE_RUN_STRIP];
    int baked[LMVT_POINTWISE_RUN_STRIP];
    int unbaked = 0;
    for (int i = 0; i < n; ++i) {
        strip[i] = sampled_color(inTexture, size, (int2)(x0 + i, y));
        baked[i] = 0;
    }
    LMVT_POINTWISE_RUN_STAGES(LMVT_RUN_STAGE)
    if (blend_runs != 0)
        for (int i = 0; i < n; ++i)
            strip[i] = output_blend_pixel(strip[i], sampled_color(blend_original, size, (int2)(x0 + i, y)),
                                          blend_opacity);
    for (int i = 0; i < n; ++i)
        write_image(outTexture, (int2)(x0 + i, y), strip[i]);
}

#undef LMVT_RUN_STAGE
#undef LMVT_RUN_CUBE

#endif
