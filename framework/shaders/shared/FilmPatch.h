// One film-damage patch over a pixel: where it lies (position, search box), how its image is
// flipped, rotated, scaled and perspective-warped, masked, tinted and added or subtracted.
#ifndef LMVT_FILM_PATCH_H
#define LMVT_FILM_PATCH_H

// The patch image's colour at the pixel g of the unscaled patch (origin at its top-left corner):
// flipped, then rotated about and scaled from the image's centre in square units, then warped in
// a frame with y upwards; (0, 0, 0, 1) outside the image. The alpha is the image's at g.
inline float4 affine_and_warp_2d_transform(texture2d_in patch, int2 size, int2 g, float sx, float sy, float angle,
                                           __global const float* w, uint flip_horizontal, uint flip_vertical) {
    const float4 none = (float4)(0.0f, 0.0f, 0.0f, 1.0f);
    if (flip_horizontal)
        g.x = size.x - 1 - g.x;
    if (flip_vertical)
        g.y = size.y - 1 - g.y;
    // A scale of 0 or less leaves the image at once (its reciprocal would be 100000).
    if (!(sx > 0.0f && sy > 0.0f))
        return none;
    const float4 base = read_image(patch, g);
    const float2 fsize = convert_float2(size);
    const float a = (fsize.x * sx) / (fsize.y * sy);
    float u = (float)g.x / fsize.x - 0.5f;
    float v = ((float)g.y / fsize.y - 0.5f) / a;
    const float c = cos(angle), s = sin(angle);
    const float ru = (c * u + s * v) / sx;
    const float rv = (-s * u + c * v) / sy * a;
    const float x = ru + 0.5f, wy = 1.0f - (rv + 0.5f);
    const float d = w[2] * x + w[5] * wy + w[8];
    const float X = (w[0] * x + w[3] * wy + w[6]) / d;
    const float Y = 1.0f - (w[1] * x + w[4] * wy + w[7]) / d;
    // A thousandth of a pixel below a whole pixel is that pixel, as in kernel_warp; a position
    // that is not a number lies nowhere.
    const float qx = X * fsize.x + 1e-3f, qy = Y * fsize.y + 1e-3f;
    if (!(qx > -1.0f && qx < fsize.x && qy > -1.0f && qy < fsize.y))
        return none;
    float4 colour = read_image(patch, (int2)((int)qx, (int)qy));
    colour.w = base.w;
    return colour;
}

// ceil as integer arithmetic: ceil is a call per item on PoCL.
inline int patch_ceil(float x) {
    const int i = (int)x;
    return i + ((float)i < x ? 1 : 0);
}

inline float4 patch_color_one(int2 gid, int2 out_size, float4 color, texture2d_in patch, texture2d_in mask,
                              __global const patch_params_t* p) {
    const int2 size = texture_dim(patch);
    const float s = p->viewport_scale;
    const float px = p->position[0] * (float)out_size.x;
    const float py = p->position[1] * (float)out_size.y;
    const int2 off = (int2)(patch_ceil((float)size.x * s * 2.0f), patch_ceil((float)size.y * s * 2.0f));
    const int2 corner = (int2)((int)(px - (float)patch_ceil((float)size.x * 0.5f * s)),
                               (int)(py - (float)patch_ceil((float)size.y * 0.5f * s)));
    if (gid.x < corner.x - off.x || gid.x > corner.x + off.x || gid.y < corner.y - off.y || gid.y > corner.y + off.y)
        return color;
    const int2 point = (int2)((int)(px - (float)(size.x / 2)), (int)(py - (float)(size.y / 2)));
    float4 sample = affine_and_warp_2d_transform(patch, size, gid - point, p->scale[0], p->scale[1], p->angle, p->warp,
                                                 p->flip_horizontal, p->flip_vertical);
    const int2 mask_size = texture_dim(mask);
    if (mask_size.x > 1 && mask_size.y > 1)
        sample *= sampled_color(mask, out_size, gid);
    const float o = dot(sample.xyz, (float3)(0.299f, 0.587f, 0.114f));
    const float4 origin = sample;
    const float a = p->opacity * (p->inverse ? 0.99f * o * o : 1.0f);
    sample.y *= sqrt(fmax(a * positive_pow(o, 1.8f), 0.0f));
    sample.x *= sqrt(fmax(a * positive_pow(o, 4.0f), 0.0f));
    sample = origin + (sample - origin) * p->chromaticity;
    const float4 target = p->inverse ? clamp(color - sample, 0.0f, 1.0f) : clamp(color + sample, 0.0f, 1.0f);
    return color + (target - color) * (o * p->opacity);
}

#endif
