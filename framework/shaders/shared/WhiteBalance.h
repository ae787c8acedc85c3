// White balance: a von Kries adaptation in LMS cone space. Temperature and tint pick a source
// white near the daylight locus in CIE xy; each cone response is scaled by the D65 white's over
// the source white's. The colour head tints its tonal bands with the same function.
// kernel_white_balance, bound by WBKernel:
//   inTexture, outTexture  the chain's textures
//   temperature            State.input.wb.temperature, mapped (-0.8 .. 0.8)
//   tint                   State.input.wb.tint, mapped (-0.8 .. 0.8)
#ifndef LMVT_WHITE_BALANCE_H
#define LMVT_WHITE_BALANCE_H

#include "framework/shaders/shared/KernelUtils.h"

inline float3 source_white_balance(float3 rgb, float temperature, float tint) {
    // Cooling moves twice as far along x per unit as warming.
    const float x = 0.31271f - temperature * (temperature < 0.0f ? 0.1f : 0.05f);
    const float y = 2.87f * x - 3.0f * x * x - 0.27509507f + 0.05f * tint;
    const float X = x / y;
    const float Z = (1.0f - x - y) / y;
    const float L = 0.7328f * X + 0.4296f - 0.1624f * Z;
    const float M = -0.7036f * X + 1.6975f + 0.0061f * Z;
    const float S = 0.0030f * X + 0.0136f + 0.9834f * Z;
    // The numerators are the cone response of the D65 white.
    const float3 balance = (float3)(0.949237f / L, 1.03542f / M, 1.08728f / S);
    const LMVT_Float3x3 lin_2_lms_mat = {(float3)(0.390405f, 0.549941f, 0.00892632f),
                                         (float3)(0.0708416f, 0.963172f, 0.00135775f),
                                         (float3)(0.0231082f, 0.128021f, 0.936245f)};
    const LMVT_Float3x3 lms_2_lin_mat = {(float3)(2.85847f, -1.62879f, -0.0248910f),
                                         (float3)(-0.210182f, 1.15820f, 0.000324281f),
                                         (float3)(-0.0418120f, -0.118169f, 1.06867f)};
    const float3 lms = mat3x3_mul_vec3(lin_2_lms_mat, rgb) * balance;
    return clamp(mat3x3_mul_vec3(lms_2_lin_mat, lms), 0.0f, 1.0f);
}

// One pixel of the stage (the kernel below, and the base chain's fused run).
LMVT_PIXEL_FUNCTION float4 white_balance_pixel(float4 input, float temperature, float tint) {
    return (float4)(source_white_balance(input.xyz, temperature, tint), input.w);
}

__kernel void kernel_white_balance(LMVT_TEXTURE2D_IN(inTexture), LMVT_TEXTURE2D_OUT(outTexture), float temperature,
                                   float tint) {
    LMVT_TEXTURES(inTexture, outTexture);
    const int2 gid = (int2)(get_global_id(0), get_global_id(1));
    const int2 size = texture_dim(outTexture);
    if (gid.x >= size.x || gid.y >= size.y)
        return;
    write_image(outTexture, gid, white_balance_pixel(sampled_color(inTexture, size, gid), temperature, tint));
}

#endif
