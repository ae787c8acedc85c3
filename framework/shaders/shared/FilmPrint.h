// The print stage: developed film printed on paper. The print curves are evaluated once per
// setting over a 65-point identity cube (kernel_film_print_lut); every pixel is then looked up in
// that print LUT and mixed with the input by the stage's strength (kernel_film_print).
// kernel_film_print_lut, bound by impl::FilmPrintKernelProfile from P = State.print_options:
//   source, destination    the identity cube, the print LUT
//   effective_exposure     P.exposure (stops, clamped to -3 .. 3)
//   print_film_emulation   P.print_film_emulation
//   effective_contrast     P.tonal_contrast, mapped (-0.5 .. 0.5)
//   print_density          P.print_density (positive)
//   color_density          P.color_density, mapped (-1 .. 1)
//   model                  P.print_model (100 contrast, otherwise normal)
// kernel_film_print, bound by FilmPrintKernel:
//   source, destination    the chain's textures
//   DLut                   the print LUT
//   opacity                min(ln(500 s + 1), 1), s = |exposure / 3| + |contrast| + |colour density|;
//                          1 with print film emulation
#ifndef LMVT_FILM_PRINT_H
#define LMVT_FILM_PRINT_H

#include "framework/shaders/shared/LutLookup.h"
#include "framework/shaders/shared/PrintContrast.h"
#include "framework/shaders/shared/PrintExposure.h"

__kernel void kernel_film_print_lut(LMVT_TEXTURE3D_IN(source), LMVT_TEXTURE3D_OUT(destination),
                                    float effective_exposure, uint print_film_emulation, float effective_contrast,
                                    float print_density, float color_density, int model) {
    LMVT_TEXTURES(source, destination);
    const int4 gid = (int4)(get_global_id(0), get_global_id(1), get_global_id(2), 0);
    if (gid.x >= texture_width(destination) || gid.y >= texture_height(destination) ||
        gid.z >= texture_depth(destination))
        return;
    float4 c = read_image(source, gid);
    const float3 exposed = print_exposure(c.xyz, effective_exposure, print_film_emulation, model);
    c = blend(c, (float4)(exposed, 1.0f), LMVT_Normal, 1.0f);
    float3 rgb = print_contrast(c.xyz, effective_contrast, print_density);
    // A positive density pushes the channels away from the brightest one, a negative one pulls
    // them towards it.
    const float m = max_component(rgb);
    const float amount = (m - dot(rgb, kIMP_Y_YCbCr_factor)) * -color_density;
    rgb = clamp(mix(rgb, (float3)(m), amount), 0.0f, 1.0f);
    write_image(destination, gid, (float4)(rgb, c.w));
}

// One pixel of the stage (the kernel below, and the base chain's fused run).
LMVT_PIXEL_FUNCTION float4 film_print_pixel(float4 input, texture3d_in DLut, float opacity) {
    // Neutral settings copy the input (and skip the lookup).
    if (opacity == 0.0f)
        return input;
    // Looked up at the raw normalised coordinates, as the profile stages do.
    const float4 printed = (float4)(lut3d_lookup(DLut, input.xyz), 1.0f);
    const float4 result = mix(input, printed, opacity);
    return (float4)(result.xyz, input.w);
}

__kernel void kernel_film_print(LMVT_TEXTURE2D_IN(source), LMVT_TEXTURE2D_OUT(destination), LMVT_TEXTURE3D_IN(DLut),
                                float opacity) {
    LMVT_TEXTURES(source, destination, DLut);
    const int2 gid = (int2)(get_global_id(0), get_global_id(1));
    const int2 size = texture_dim(destination);
    if (gid.x >= size.x || gid.y >= size.y)
        return;
    write_image(destination, gid, film_print_pixel(sampled_color(source, size, gid), DLut, opacity));
}

#endif
