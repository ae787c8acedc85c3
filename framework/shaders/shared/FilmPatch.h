// One film-damage patch over a pixel: where it lies (position, search box), how its image is
// flipped, rotated, scaled and perspective-warped, masked, tinted and added or subtracted.
// What is the same for every pixel (the box, the corner, the rotation's sine and cosine, the
// reciprocal scales) is worked out once per work group into local memory (patch_setup); each item
// then only tests the box and, inside it, transforms and composites.
#ifndef LMVT_FILM_PATCH_H
#define LMVT_FILM_PATCH_H

typedef struct {
    int4 box;            // the search box: first and last column, first and last row
    int2 point;          // the unscaled patch's top-left corner in the output
    int2 size;           // of the patch image
    float2 rotation;     // cos and sin of the angle
    float2 inverse_scale;
    float aspect;        // (w scale.x) / (h scale.y)
    float opacity;
    float chromaticity;
    uint flip_horizontal;
    uint flip_vertical;
    uint inverse;
    uint vanishes;       // a scale of 0 or less: the patch is not drawn
    float warp[9];
} patch_setup_t;

// ceil as integer arithmetic: ceil is a call per item on PoCL.
inline int patch_ceil(float x) {
    const int i = (int)x;
    return i + ((float)i < x ? 1 : 0);
}

inline void patch_setup(__local patch_setup_t* q, texture2d_in patch, int2 out_size, __global const patch_params_t* p) {
    const int2 size = texture_dim(patch);
    const float s = p->viewport_scale;
    const float px = p->position[0] * (float)out_size.x;
    const float py = p->position[1] * (float)out_size.y;
    const int2 off = (int2)(patch_ceil((float)size.x * s * 2.0f), patch_ceil((float)size.y * s * 2.0f));
    const int2 corner = (int2)((int)(px - (float)patch_ceil((float)size.x * 0.5f * s)),
                               (int)(py - (float)patch_ceil((float)size.y * 0.5f * s)));
    q->box = (int4)(corner - off, corner + off);
    q->point = (int2)((int)(px - (float)(size.x / 2)), (int)(py - (float)(size.y / 2)));
    q->size = size;
    q->rotation = (float2)(cos(p->angle), sin(p->angle));
    const float sx = p->scale[0], sy = p->scale[1];
    q->vanishes = !(sx > 0.0f && sy > 0.0f);
    q->inverse_scale = q->vanishes ? (float2)(0.0f) : (float2)(1.0f / sx, 1.0f / sy);
    q->aspect = q->vanishes ? 1.0f : ((float)size.x * sx) / ((float)size.y * sy);
    q->opacity = p->opacity;
    q->chromaticity = p->chromaticity;
    q->flip_horizontal = p->flip_horizontal;
    q->flip_vertical = p->flip_vertical;
    q->inverse = p->inverse;
    for (int i = 0; i < 9; ++i)
        q->warp[i] = p->warp[i];
}

// The patch image's colour at the pixel g of the unscaled patch (origin at its top-left corner):
// flipped, then rotated about and scaled from the image's centre in square units, then warped in
// a frame with y upwards, the matrix read column by column as kernel_warp reads it; (0, 0, 0, 1)
// outside the image. The alpha is the image's at g.
inline float4 affine_and_warp_2d_transform(texture2d_in patch, int2 g, __local const patch_setup_t* q) {
    const float4 none = (float4)(0.0f, 0.0f, 0.0f, 1.0f);
    const int2 size = q->size;
    if (q->flip_horizontal)
        g.x = size.x - 1 - g.x;
    if (q->flip_vertical)
        g.y = size.y - 1 - g.y;
    // A scale of 0 or less leaves the image at once (its reciprocal would be 100000).
    if (q->vanishes)
        return none;
    const float4 base = read_image(patch, g);
    const float2 fsize = convert_float2(size);
    const float a = q->aspect;
    const float u = (float)g.x / fsize.x - 0.5f;
    const float v = ((float)g.y / fsize.y - 0.5f) / a;
    const float c = q->rotation.x, s = q->rotation.y;
    const float ru = (c * u + s * v) * q->inverse_scale.x;
    const float rv = (-s * u + c * v) * q->inverse_scale.y * a;
    const float x = ru + 0.5f, wy = 1.0f - (rv + 0.5f);
    __local const float* w = q->warp;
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

inline float4 patch_color_one(int2 gid, int2 out_size, float4 color, texture2d_in patch, texture2d_in mask,
                              __local const patch_setup_t* q) {
    if (gid.x < q->box.x || gid.x > q->box.z || gid.y < q->box.y || gid.y > q->box.w)
        return color;
    float4 sample = affine_and_warp_2d_transform(patch, gid - q->point, q);
    const int2 mask_size = texture_dim(mask);
    if (mask_size.x > 1 && mask_size.y > 1)
        sample *= sampled_color(mask, out_size, gid);
    const float o = dot(sample.xyz, (float3)(0.299f, 0.587f, 0.114f));
    if (o == 0.0f) // nothing to add or take
        return color;
    const float4 origin = sample;
    const float a = q->opacity * (q->inverse ? 0.99f * o * o : 1.0f);
    sample.y *= sqrt(fmax(a * positive_pow(o, 1.8f), 0.0f));
    sample.x *= sqrt(fmax(a * positive_pow(o, 4.0f), 0.0f));
    sample = origin + (sample - origin) * q->chromaticity;
    const float4 target = q->inverse ? clamp(color - sample, 0.0f, 1.0f) : clamp(color + sample, 0.0f, 1.0f);
    return color + (target - color) * (o * q->opacity);
}

#endif
