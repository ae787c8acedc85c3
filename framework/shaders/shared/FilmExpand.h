// Film expand: the tonal range stretched between a black and a white point, blended over the
// unstretched image in a blend mode and strength.
// kernel_film_expand, bound by FilmExpandKernel from E = State.expand:
//   source, destination    the chain's textures
//   black_point            E.blacks value / 100
//   white_point            E.whites value / 100
//   impact                 E.value.impact (0 .. 1)
//   mode                   E.value.mode (a blend mode)
#ifndef LMVT_FILM_EXPAND_H
#define LMVT_FILM_EXPAND_H

// One pixel of the stage (the kernel below, and the base chain's fused run).
LMVT_PIXEL_FUNCTION float4 film_expand_pixel(float4 input, float black_point, float white_point, float impact, int mode) {
    const float range = white_point - black_point;
    // Points that meet stretch nothing: the pixel stays as it is.
    if (range == 0.0f)
        return input;
    const float4 stretched = clamp((input - black_point) / range, 0.0f, 1.0f);
    const float4 blended = blend(input, stretched, mode, impact);
    return (float4)(blended.xyz, input.w);
}

__kernel void kernel_film_expand(LMVT_TEXTURE2D_IN(source), LMVT_TEXTURE2D_OUT(destination), float black_point,
                                 float white_point, float impact, int mode) {
    LMVT_TEXTURES(source, destination);
    const int2 gid = (int2)(get_global_id(0), get_global_id(1));
    const int2 size = texture_dim(destination);
    if (gid.x >= size.x || gid.y >= size.y)
        return;
    write_image(destination, gid,
                film_expand_pixel(sampled_color(source, size, gid), black_point, white_point, impact, mode));
}

#endif
