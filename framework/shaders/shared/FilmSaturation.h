// Film saturation: each pixel between its Rec.601 grey and its colour, by the print saturation.
// kernel_film_saturation, bound by FilmSaturationKernel:
//   source, destination    the chain's textures
//   level                  0 (the base is the pixel's grey)
//   saturation             State.print_options.saturation, mapped (0 .. 1)
#ifndef LMVT_FILM_SATURATION_H
#define LMVT_FILM_SATURATION_H

#include "framework/shaders/shared/KernelUtils.h"

// One pixel of the stage (the kernel below, and the base chain's fused run).
LMVT_PIXEL_FUNCTION float4 film_saturation_pixel(float4 input, float level, float saturation) {
    const float3 grey = (float3)(dot(input.xyz, kIMP_Y_YCbCr_factor));
    // The Normal blend applies the saturation twice: 0.5 keeps a quarter of the colour.
    const float4 base = (float4)(mix(grey, input.xyz, level), 1.0f);
    return blend(base, input, LMVT_Normal, saturation);
}

__kernel void kernel_film_saturation(LMVT_TEXTURE2D_IN(source), LMVT_TEXTURE2D_OUT(destination), float level,
                                     float saturation) {
    LMVT_TEXTURES(source, destination);
    const int2 gid = (int2)(get_global_id(0), get_global_id(1));
    const int2 size = texture_dim(destination);
    if (gid.x >= size.x || gid.y >= size.y)
        return;
    write_image(destination, gid, film_saturation_pixel(sampled_color(source, size, gid), level, saturation));
}

#endif
