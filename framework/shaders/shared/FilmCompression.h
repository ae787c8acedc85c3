// Film compression: the highlights rolled off towards a toned, white-point-limited copy of
// themselves the way a negative compresses them; shadows and midtones stay untouched.
// kernel_lumivant_film_compression, bound by FilmCompression:
//   inTexture, outTexture  the chain's textures
//   highlights_tone        State.film_compression.impact, mapped (0 .. 1)
//   highlights_threshold   State.film_compression.range, mapped (0 .. 0.9)
//   white_point            State.film_compression.white_point value / 100
//   preserve_saturation    State.film_compression.color_density, mapped (0 .. 1)
#ifndef LMVT_FILM_COMPRESSION_H
#define LMVT_FILM_COMPRESSION_H

#include "framework/shaders/shared/GrainUtils.h"
#include "framework/shaders/shared/KernelUtils.h"

// One pixel of the stage (the kernel below, and the base chain's fused run).
LMVT_PIXEL_FUNCTION float4 film_compression_pixel(float4 color, float highlights_tone, float highlights_threshold,
                                     float white_point, float preserve_saturation) {
    const float3 result = color.xyz;
    // The weight's luma is taken from the inverted colour: small for bright pixels.
    const float luma = dot(clamp(1.0f - result, 0.0f, 1.0f), kIMP_Y_YUV_factor);
    const float luma2 = dot(result, kIMP_Y_YUV_factor);
    const float t = highlights_threshold;
    const float opacity =
        smoothstep(0.0f, 1.0f, get_split_compression(1.0f - 1.5f * luma * luma, 1.6f - t * t, 0.4f + t * t));
    const float wp = white_point == 0.0f ? 0.000001f : white_point;
    // Each channel times itself to the power 3.5 tone; negative channels have no fractional power.
    const float3 positive = fmax(result, 0.0f);
    float3 h = clamp(positive_pow(positive, 1.0f + 3.5f * highlights_tone), 0.0f, 1.0f);
    h = clamp(h / wp, 0.0f, 1.0f);
    // Both blends apply luma2 twice (as overlay alpha and in the final mix).
    const float4 toned = (float4)(h, 1.0f);
    const float4 a = blend(color, toned, LMVT_Luminosity, luma2);
    const float4 b = blend(color, toned, LMVT_Normal, luma2);
    h = mix(a, b, preserve_saturation).xyz;
    return (float4)(mix(result, h, clamp(opacity, 0.0f, 1.0f)), 1.0f);
}

__kernel void kernel_lumivant_film_compression(LMVT_TEXTURE2D_IN(inTexture), LMVT_TEXTURE2D_OUT(outTexture),
                                               float highlights_tone, float highlights_threshold, float white_point,
                                               float preserve_saturation) {
    LMVT_TEXTURES(inTexture, outTexture);
    const int2 gid = (int2)(get_global_id(0), get_global_id(1));
    const int2 size = texture_dim(outTexture);
    if (gid.x >= size.x || gid.y >= size.y)
        return;
    write_image(outTexture, gid,
                film_compression_pixel(sampled_color(inTexture, size, gid), highlights_tone, highlights_threshold,
                                       white_point, preserve_saturation));
}

#endif
