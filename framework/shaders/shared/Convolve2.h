// Line convolution that reads each pair of neighbouring taps with one bilinear sample; the rows
// and columns of the fast blur take an axis-aligned path, other directions the general one.
// kernel_convolve2_line, bound by FastBlur: inTexture, outTexture, weights and offsets (the paired
// taps of the blur radius), samples (their count), direction ((1, 0) rows, (0, 1) columns).
#ifndef LMVT_CONVOLVE2_CL
#define LMVT_CONVOLVE2_CL

// tex2D_bilinear at a point of an axis-aligned line: `a` along the line (n texels long), the
// fixed axis's two texels b0, b1 and its weight wb taken once per item. The same reads and mixes
// in the same order as tex2D_bilinear; taking the fixed axis out of the loop halves the time on
// CPU devices.
inline float4 lmvt_line_bilinear(texture2d_in in, int along_x, float a, int n, int b0, int b1, float wb) {
    const float p = a - LUMIVANT_BILINEAR_SHIFT;
    // floor(p) without the call it is on PoCL (p >= -0.1: the truncation, one less below 0).
    const float f = (float)(int)p - (p < 0.0f ? 1.0f : 0.0f);
    const float w = p - f;
    const int i0 = clamp((int)f, 0, n - 1);
    const int i1 = clamp((int)f + 1, 0, n - 1);
    if (along_x)
        return mix(mix(read_texel(in, (int2)(i0, b0)), read_texel(in, (int2)(i1, b0)), w),
                   mix(read_texel(in, (int2)(i0, b1)), read_texel(in, (int2)(i1, b1)), w), wb);
    return mix(mix(read_texel(in, (int2)(b0, i0)), read_texel(in, (int2)(b1, i0)), wb),
               mix(read_texel(in, (int2)(b0, i1)), read_texel(in, (int2)(b1, i1)), wb), w);
}

__kernel void kernel_convolve2_line(LMVT_TEXTURE2D_IN(inTexture), LMVT_TEXTURE2D_OUT(outTexture),
                                    __global const float* weights, __global const float* offsets, int samples,
                                    float2 direction) {
    LMVT_TEXTURES(inTexture, outTexture);
    const int2 gid = (int2)(get_global_id(0), get_global_id(1));
    const int2 size = texture_dim(outTexture);
    if (gid.x >= size.x || gid.y >= size.y)
        return;
    float4 result = (float4)(0.0f);
    const int along_x = direction.x == 1.0f && direction.y == 0.0f;
    if (along_x || (direction.x == 0.0f && direction.y == 1.0f)) {
        const float c = (float)(along_x ? gid.x : gid.y);
        const float last = (float)(along_x ? size.x - 1 : size.y - 1);
        const int n = along_x ? texture_width(inTexture) : texture_height(inTexture);
        const int m = along_x ? texture_height(inTexture) : texture_width(inTexture);
        const float pb = (float)(along_x ? gid.y : gid.x) - LUMIVANT_BILINEAR_SHIFT;
        const float fb = floor(pb);
        const int b0 = clamp((int)fb, 0, m - 1);
        const int b1 = clamp((int)fb + 1, 0, m - 1);
        for (int i = 0; i < samples; ++i) {
            // A sample off the image falls back to the centre's coordinate.
            float a0 = c + offsets[i];
            float a1 = c - offsets[i];
            a0 = a0 < 0.0f || a0 > last ? c : a0;
            a1 = a1 < 0.0f || a1 > last ? c : a1;
            result += weights[i] * (lmvt_line_bilinear(inTexture, along_x, a0, n, b0, b1, pb - fb) +
                                    lmvt_line_bilinear(inTexture, along_x, a1, n, b0, b1, pb - fb));
        }
        write_image(outTexture, gid, result);
        return;
    }
    const float2 c = convert_float2(gid);
    const float2 last = convert_float2(size - 1);
    for (int i = 0; i < samples; ++i) {
        const float2 d = direction * offsets[i];
        float2 q0 = c + d;
        float2 q1 = c - d;
        // A sample off the image falls back to the centre's coordinate on that axis.
        q0 = select(q0, c, (q0 < 0.0f) | (q0 > last));
        q1 = select(q1, c, (q1 < 0.0f) | (q1 > last));
        result += weights[i] * (tex2D_bilinear(inTexture, q0.x, q0.y) + tex2D_bilinear(inTexture, q1.x, q1.y));
    }
    write_image(outTexture, gid, result);
}

#endif
