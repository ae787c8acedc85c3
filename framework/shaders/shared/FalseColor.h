// The false-colour exposure map: every pixel replaced by one of the palette's levels by its luminance.
// kernel_falseColor, bound by FalseColorsKernel:
//   inTexture   the image (with the legend gradient drawn over it while the scale is shown)
//   outTexture  the false-colour kernel's destination
//   color_map   the palette, r, g, b of level 0 (the darkest) first
//   levels      the palette's level count
// Luminance (Rec.709 weights) 0 is level 0 and 1 the last level; below 0, and a luminance that is
// not a number (whose level would be undefined, past the end of color_map), level 0; above 1 the
// last level.
#ifndef LMVT_FALSE_COLOR_H
#define LMVT_FALSE_COLOR_H

__kernel void kernel_falseColor(LMVT_TEXTURE2D_IN(inTexture), LMVT_TEXTURE2D_OUT(outTexture),
                                __global const float* color_map, int levels) {
    LMVT_TEXTURES(inTexture, outTexture);
    const Texel2d texel = make_texel2d(outTexture);
    if (get_texel_boundary(texel))
        return;
    const float4 color = sampled_color(inTexture, texel.size, texel.gid);
    // The weighted sum of a white falls a hair below 1 in single precision: a hundred-thousandth
    // of a level keeps it in the last level (and moves no other level's edge by more than 1e-6).
    const float level = trunc(dot(color.xyz, kIMP_Y_YUV_factor) * (float)(levels - 1) + 1e-5f);
    const int index = level >= 0.0f ? (int)fmin(level, (float)(levels - 1)) : 0;
    const float3 rgb = (float3)(color_map[3 * index], color_map[3 * index + 1], color_map[3 * index + 2]);
    write_image(outTexture, texel.gid, (float4)(rgb, color.w));
}

#endif
