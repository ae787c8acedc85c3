// The clipping overlay: pixels whose luminance (Rec.601 weights) is at or below the low threshold
// turn blue, those at or above the high threshold red; the others and alpha stay.
// kernel_clipping_colors, bound by ClippingColorsKernel:
//   inTexture, outTexture  the chain's textures
//   low, high              State.output.clipping_colors.low and high
#ifndef LMVT_CLIPPING_COLORS_H
#define LMVT_CLIPPING_COLORS_H

__kernel void kernel_clipping_colors(LMVT_TEXTURE2D_IN(inTexture), LMVT_TEXTURE2D_OUT(outTexture), float low,
                                     float high) {
    LMVT_TEXTURES(inTexture, outTexture);
    const Texel2d texel = make_texel2d(outTexture);
    if (get_texel_boundary(texel))
        return;
    float4 color = sampled_color(inTexture, texel.size, texel.gid);
    const float luminance = lum(color.xyz);
    if (luminance <= low)
        color.xyz = (float3)(0.0f, 0.0f, 1.0f);
    else if (luminance >= high)
        color.xyz = (float3)(1.0f, 0.0f, 0.0f);
    write_image(outTexture, texel.gid, color);
}

#endif
