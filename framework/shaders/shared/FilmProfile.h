// The film (and print) profile stage: three cubes for under-, normal- and over-exposure mixed by
// the push/pull index, with range compression around the lookup and paper compensation.
// kernel_lumivant_film_profile, bound by FilmBaseProfileKernel from the record R = State.film (the
// print stage: State.print_options.print_media):
//   inTexture, outTexture  the chain's textures
//   under, normal, over    LUTs 0, 1, 2 of R.profile in State.input.space (film profile cache)
//   opacity                R.opacity.map_value()
//   iso_index              R.iso_index
//   mixing_opacity         exp(-0.5 (2 R.iso_index)^2)
//   compression_enabled    R.compression_enabled (0 for the print stage)
//   compression_impact     R.compression_impact.map_value()
//   compensate_paper       R.compensate_paper
#ifndef LMVT_FILM_PROFILE_H
#define LMVT_FILM_PROFILE_H

#include "framework/shaders/shared/LutLookup.h"

// The cubic polynomials of the stage, evaluated in Horner form (integer powers).
inline float3 lmvt_cubic(float3 x, float a, float b, float c, float d) { return ((a * x + b) * x + c) * x + d; }

// One pixel of the stage (the kernel below, and the base chain's fused run).
LMVT_PIXEL_FUNCTION float4 film_profile_pixel(float4 input, texture3d_in under, texture3d_in normal, texture3d_in over,
                                 float opacity, float iso_index, float mixing_opacity, uint compression_enabled,
                                 float compression_impact, uint compensate_paper) {
    const float3 in = input.xyz;
    float3 rgb = in;
    if (compression_enabled != 0)
        rgb = mix(in, 0.9f * in + 0.1f, compression_impact);
    // Only the cubes the push/pull mix weighs are read: at weight 0 the normal cube alone.
    const float w = 1.0f - mixing_opacity;
    const float3 n = lut3d_lookup(normal, rgb);
    float3 result = n;
    if (w != 0.0f && iso_index <= 0.0f)
        result = mix(n, lut3d_lookup(under, rgb), w);
    else if (w != 0.0f)
        result = mix(n, lut3d_lookup(over, rgb), w);
    if (compensate_paper != 0) {
        const float3 x = result;
        result = lmvt_cubic(x, 1.004f, -1.52f, 1.506f, -0.0004737f);
    }
    float3 color = mix(in, result, opacity);
    if (compensate_paper != 0)
        color = clamp(color, 0.0f, 1.0f);
    const float3 x = color;
    const float3 c = lmvt_cubic(x, -0.4416f, 0.9426f, 0.4978f, -0.0003523f);
    if (compression_enabled != 0)
        color = mix(color, c, compression_impact);
    return (float4)(color, input.w);
}

__kernel void kernel_lumivant_film_profile(LMVT_TEXTURE2D_IN(inTexture), LMVT_TEXTURE2D_OUT(outTexture),
                                           LMVT_TEXTURE3D_IN(under), LMVT_TEXTURE3D_IN(normal),
                                           LMVT_TEXTURE3D_IN(over), float opacity, float iso_index,
                                           float mixing_opacity, uint compression_enabled, float compression_impact,
                                           uint compensate_paper) {
    LMVT_TEXTURES(inTexture, outTexture, under, normal, over);
    const int2 gid = (int2)(get_global_id(0), get_global_id(1));
    const int2 size = texture_dim(outTexture);
    if (gid.x >= size.x || gid.y >= size.y)
        return;
    write_image(outTexture, gid,
                film_profile_pixel(sampled_color(inTexture, size, gid), under, normal, over, opacity, iso_index,
                                   mixing_opacity, compression_enabled, compression_impact, compensate_paper));
}

// A cube applied at clamped coordinates and mixed with the input by impact (no host class runs it).
__kernel void kernel_color_deep_transform(LMVT_TEXTURE2D_IN(source), LMVT_TEXTURE2D_OUT(destination),
                                          LMVT_TEXTURE3D_IN(transform_lut), float impact) {
    LMVT_TEXTURES(source, destination, transform_lut);
    const int2 gid = (int2)(get_global_id(0), get_global_id(1));
    const int2 size = texture_dim(destination);
    if (gid.x >= size.x || gid.y >= size.y)
        return;
    const float4 input = sampled_color(source, size, gid);
    const float3 c = lut3d_lookup(transform_lut, input.xyz);
    write_image(destination, gid, (float4)(mix(input.xyz, clamp(c, 0.0f, 1.0f), impact), input.w));
}

#endif
