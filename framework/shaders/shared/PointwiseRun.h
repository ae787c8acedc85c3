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
//   saturation, output transform.
#ifndef LMVT_POINTWISE_RUN_H
#define LMVT_POINTWISE_RUN_H

#include "framework/shaders/shared/ColorHead.h"
#include "framework/shaders/shared/FilmCompression.h"
#include "framework/shaders/shared/FilmExpand.h"
#include "framework/shaders/shared/FilmNormalize.h"
#include "framework/shaders/shared/FilmPrint.h"
#include "framework/shaders/shared/FilmProfile.h"
#include "framework/shaders/shared/FilmSaturation.h"
#include "framework/shaders/shared/PointwiseRunStrip.h"
#include "framework/shaders/shared/SourceBoost.h"
#include "framework/shaders/shared/WhiteBalance.h"

// The arguments of kernel_stream_transform_ext after its textures.
#define LMVT_RUN_TRANSFORM(p)                                                                                          \
    uint p##_runs, LMVT_TEXTURE3D_IN(p##_lut), LMVT_GammaParameters p##_gamma, LMVT_LogParameters p##_log,             \
        float16 p##_forward_matrix, float16 p##_inverse_matrix, int p##_direction, uint p##_lut_enabled,               \
        uint p##_function_enabled, float p##_impact
#define LMVT_RUN_TRANSFORM_PIXEL(p)                                                                                    \
    LMVT_RUN_STAGE(p##_runs)                                                                                           \
    strip[i] = stream_transform_pixel(strip[i], p##_lut, p##_gamma, p##_log, p##_direction, p##_lut_enabled,           \
                                      p##_function_enabled, p##_impact)
// The arguments of kernel_lumivant_film_profile after its textures.
#define LMVT_RUN_PROFILE(p)                                                                                            \
    uint p##_runs, LMVT_TEXTURE3D_IN(p##_under), LMVT_TEXTURE3D_IN(p##_normal), LMVT_TEXTURE3D_IN(p##_over),           \
        float p##_opacity, float p##_iso_index, float p##_mixing_opacity, uint p##_compression_enabled,                \
        float p##_compression_impact, uint p##_compensate_paper
#define LMVT_RUN_PROFILE_PIXEL(p)                                                                                      \
    LMVT_RUN_STAGE(p##_runs)                                                                                           \
    strip[i] = film_profile_pixel(strip[i], p##_under, p##_normal, p##_over, p##_opacity, p##_iso_index,               \
                                  p##_mixing_opacity, p##_compression_enabled, p##_compression_impact,                 \
                                  p##_compensate_paper)
// A stage of the run over the strip's n pixels, when it is part of the run.
#define LMVT_RUN_STAGE(runs)                                                                                           \
    if (runs != 0)                                                                                                     \
        for (int i = 0; i < n; ++i)

__kernel void kernel_film_pointwise_run(
    LMVT_TEXTURE2D_IN(inTexture), LMVT_TEXTURE2D_OUT(outTexture), LMVT_RUN_TRANSFORM(input),
    uint boost_runs, float boost_exposure, float boost_gain, float boost_base_line_in, float boost_gain_color,
    float boost_color_boost, uint boost_developer_enabled,
    uint balance_runs, float balance_temperature, float balance_tint,
    uint compression_runs, float compression_highlights_tone, float compression_highlights_threshold,
    float compression_white_point, float compression_preserve_saturation,
    uint print_runs, LMVT_TEXTURE3D_IN(print_lut), float print_opacity,
    uint normalize_runs, uint normalize_direction,
    LMVT_RUN_PROFILE(film), LMVT_RUN_PROFILE(paper), LMVT_RUN_TRANSFORM(cineon),
    uint expand_runs, float expand_black_point, float expand_white_point, float expand_impact, int expand_mode,
    uint head_runs, LMVT_TEXTURE2D_IN(head_mask), float head_yellow, float head_magenta, float head_cyan,
    float head_compensation, float head_preserve_exposure, float head_shadows_tone, float head_midtones_tone,
    float head_highlights_tone, float head_opacity, int head_blending,
    uint saturation_runs, float saturation_level, float saturation_saturation, LMVT_RUN_TRANSFORM(output)) {
    LMVT_TEXTURES(inTexture, outTexture, input_lut, print_lut, cineon_lut, output_lut, head_mask);
    LMVT_TEXTURES(film_under, film_normal, film_over, paper_under, paper_normal, paper_over);
    const int2 size = texture_dim(outTexture);
    const int x0 = (int)get_global_id(0) * LMVT_POINTWISE_RUN_STRIP;
    const int y = (int)get_global_id(1);
    if (x0 >= size.x || y >= size.y)
        return;
    const int n = min(LMVT_POINTWISE_RUN_STRIP, size.x - x0);
    float4 strip[LMVT_POINTWISE_RUN_STRIP];
    for (int i = 0; i < n; ++i)
        strip[i] = sampled_color(inTexture, size, (int2)(x0 + i, y));
    LMVT_RUN_TRANSFORM_PIXEL(input);
    LMVT_RUN_STAGE(boost_runs)
    strip[i] = source_boost_pixel(strip[i], boost_exposure, boost_gain, boost_base_line_in, boost_gain_color,
                                  boost_color_boost, boost_developer_enabled);
    LMVT_RUN_STAGE(balance_runs) strip[i] = white_balance_pixel(strip[i], balance_temperature, balance_tint);
    LMVT_RUN_STAGE(compression_runs)
    strip[i] = film_compression_pixel(strip[i], compression_highlights_tone, compression_highlights_threshold,
                                      compression_white_point, compression_preserve_saturation);
    LMVT_RUN_STAGE(print_runs) strip[i] = film_print_pixel(strip[i], print_lut, print_opacity);
    LMVT_RUN_STAGE(normalize_runs) strip[i] = film_normalize_pixel(strip[i], normalize_direction);
    LMVT_RUN_PROFILE_PIXEL(film);
    LMVT_RUN_PROFILE_PIXEL(paper);
    LMVT_RUN_TRANSFORM_PIXEL(cineon);
    LMVT_RUN_STAGE(expand_runs)
    strip[i] = film_expand_pixel(strip[i], expand_black_point, expand_white_point, expand_impact, expand_mode);
    LMVT_RUN_STAGE(head_runs)
    strip[i] = color_head_pixel(strip[i], (int2)(x0 + i, y), size, head_mask, head_yellow, head_magenta, head_cyan,
                                head_compensation, head_preserve_exposure, head_shadows_tone, head_midtones_tone,
                                head_highlights_tone, head_opacity, head_blending);
    LMVT_RUN_STAGE(saturation_runs) strip[i] = film_saturation_pixel(strip[i], saturation_level, saturation_saturation);
    LMVT_RUN_TRANSFORM_PIXEL(output);
    for (int i = 0; i < n; ++i)
        write_image(outTexture, (int2)(x0 + i, y), strip[i]);
}

#undef LMVT_RUN_TRANSFORM
#undef LMVT_RUN_TRANSFORM_PIXEL
#undef LMVT_RUN_PROFILE
#undef LMVT_RUN_PROFILE_PIXEL
#undef LMVT_RUN_STAGE

#endif
