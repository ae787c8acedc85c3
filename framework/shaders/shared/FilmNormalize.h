// Film normalize: re-encodes the image between the Rec.709 and the sRGB transfer curves for film
// profiles whose LUTs expect the other curve.
// kernel_lumivant_clut_normalize, bound by FilmNormalizeKernel:
//   inTexture, outTexture  the chain's textures
//   direction              0: Rec.709 to sRGB (the film chain's), 1: sRGB to Rec.709
#ifndef LMVT_FILM_NORMALIZE_H
#define LMVT_FILM_NORMALIZE_H

#include "framework/shaders/shared/ColorUtils.h"

// One pixel of the stage (the kernel below, and the base chain's fused run).
LMVT_PIXEL_FUNCTION float4 film_normalize_pixel(float4 input, uint direction) {
    // Each direction decodes its source curve to linear light and encodes the other, so the two
    // undo each other.
    const float3 rgb = direction == 0 ? IMPrgb2srgb(rec709_gamma22_to_rec709_linear(input.xyz))
                                      : rec709_linear_to_rec709_gamma22(IMPsrgb2rgb(input.xyz));
    return (float4)(rgb, input.w);
}

__kernel void kernel_lumivant_clut_normalize(LMVT_TEXTURE2D_IN(inTexture), LMVT_TEXTURE2D_OUT(outTexture),
                                             uint direction) {
    LMVT_TEXTURES(inTexture, outTexture);
    const int2 gid = (int2)(get_global_id(0), get_global_id(1));
    const int2 size = texture_dim(outTexture);
    if (gid.x >= size.x || gid.y >= size.y)
        return;
    write_image(outTexture, gid, film_normalize_pixel(sampled_color(inTexture, size, gid), direction));
}

#endif
