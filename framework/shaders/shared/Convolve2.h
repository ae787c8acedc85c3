// Line convolution that reads each pair of neighbouring taps with one bilinear sample; the rows
// and columns of the fast blur take an axis-aligned path, other directions the general one.
// kernel_convolve2_line, bound by FastBlur: inTexture, outTexture, weights and offsets (the paired
// taps of the blur radius), samples (their count), direction ((1, 0) rows, (0, 1) columns).
#ifndef LMVT_CONVOLVE2_CL
#define LMVT_CONVOLVE2_CL

// On the axes, a sample is tex2D_bilinear at a point of the line: the coordinate `a` along the line
// gives its two texels (floor(a - 0.1), clamped, and the next) and their weight, the pixel's own
// coordinate across the line the two texels across (floor(c - 0.1) and the next, a tenth and nine
// tenths) and theirs, taken once per pixel; the two are mixed in the same order as tex2D_bilinear
// mixes them, with the same reads (taking the fixed axis out of the loop halved the time on CPU
// devices).
// Each item takes a strip of LUMIVANT_CONVOLVE2_STRIP pixels of one row (the launch is sized by
// it): along columns the strip's pixels share every tap's two rows and its weight, so each row is
// read once per tap for the whole strip (nine texels: the strip and the column on its left) instead
// of four texels per pixel; along rows the pixels share the two rows of the shift and their
// coordinates are worked out for the eight pixels at once.
__kernel void kernel_convolve2_line(LMVT_TEXTURE2D_IN(inTexture), LMVT_TEXTURE2D_OUT(outTexture),
                                    __global const float* weights, __global const float* offsets, int samples,
                                    float2 direction) {
    LMVT_TEXTURES(inTexture, outTexture);
    const int2 size = texture_dim(outTexture);
    const int x0 = (int)get_global_id(0) * LUMIVANT_CONVOLVE2_STRIP;
    const int y = (int)get_global_id(1);
    if (x0 >= size.x || y >= size.y)
        return;
    // Pixels past the row's end repeat its last one: computed, never written.
    int column[8];
    vstore8(min(x0 + (int8)(0, 1, 2, 3, 4, 5, 6, 7), size.x - 1), 0, column);
    float4 result[8];
    for (int k = 0; k < 8; ++k)
        result[k] = (float4)(0.0f);
    const int n = texture_width(inTexture);
    const int m = texture_height(inTexture);
    if (direction.x == 0.0f && direction.y == 1.0f) {
        // The shift across the line: per pixel the column on its left and its own, and the weight.
        const float8 pb = convert_float8(vload8(0, column)) - LUMIVANT_BILINEAR_SHIFT;
        const float8 fb = floor(pb);
        int b[9]; // b[k], b[k + 1]: the two columns across the line of pixel k, clamped to the image
        float wb[8];
        vstore8(pb - fb, 0, wb);
        b[0] = clamp((int)fb.s0, 0, n - 1);
        for (int k = 0; k < 8; ++k)
            b[k + 1] = clamp(column[k], 0, n - 1);
        const float c = (float)y;
        const float last = (float)(size.y - 1);
        for (int i = 0; i < samples; ++i) {
            // The tap's two rows on each side; a sample off the image falls back to the centre's
            // coordinate.
            int4 rows;
            float2 w;
            for (int side = 0; side < 2; ++side) {
                const float a = side == 0 ? c + offsets[i] : c - offsets[i];
                const float p = (a < 0.0f || a > last ? c : a) - LUMIVANT_BILINEAR_SHIFT;
                // floor(p) without the call it is on PoCL (p >= -0.1: the truncation, one less below 0).
                const float f = (float)(int)p - (p < 0.0f ? 1.0f : 0.0f);
                const int2 r = (int2)(clamp((int)f, 0, m - 1), clamp((int)f + 1, 0, m - 1));
                if (side == 0) {
                    rows.xy = r;
                    w.x = p - f;
                } else {
                    rows.zw = r;
                    w.y = p - f;
                }
            }
            // The four rows' texels slide along the strip: each is read once.
            float4 t0 = read_texel(inTexture, (int2)(b[0], rows.x));
            float4 t1 = read_texel(inTexture, (int2)(b[0], rows.y));
            float4 t2 = read_texel(inTexture, (int2)(b[0], rows.z));
            float4 t3 = read_texel(inTexture, (int2)(b[0], rows.w));
            for (int k = 0; k < 8; ++k) {
                const float4 u0 = read_texel(inTexture, (int2)(b[k + 1], rows.x));
                const float4 u1 = read_texel(inTexture, (int2)(b[k + 1], rows.y));
                const float4 u2 = read_texel(inTexture, (int2)(b[k + 1], rows.z));
                const float4 u3 = read_texel(inTexture, (int2)(b[k + 1], rows.w));
                result[k] += weights[i] * (mix(mix(t0, u0, wb[k]), mix(t1, u1, wb[k]), w.x) +
                                           mix(mix(t2, u2, wb[k]), mix(t3, u3, wb[k]), w.y));
                t0 = u0;
                t1 = u1;
                t2 = u2;
                t3 = u3;
            }
        }
    } else if (direction.x == 1.0f && direction.y == 0.0f) {
        const float pb = (float)y - LUMIVANT_BILINEAR_SHIFT;
        const float fb = floor(pb);
        const int b0 = clamp((int)fb, 0, m - 1);
        const int b1 = clamp((int)fb + 1, 0, m - 1);
        const float wb = pb - fb;
        const float8 c = convert_float8(vload8(0, column));
        const float last = (float)(size.x - 1);
        for (int i = 0; i < samples; ++i) {
            // Both sides' columns and weights for the strip's pixels; a sample off the image falls
            // back to the centre's coordinate.
            int i0[16], i1[16];
            float w[16];
            for (int side = 0; side < 2; ++side) {
                float8 q = side == 0 ? c + offsets[i] : c - offsets[i];
                q = select(q, c, (q < 0.0f) | (q > last));
                const float8 p = q - LUMIVANT_BILINEAR_SHIFT;
                const float8 f = convert_float8(convert_int8(p)) - select((float8)(0.0f), (float8)(1.0f), p < 0.0f);
                vstore8(clamp(convert_int8(f), 0, n - 1), side, i0);
                vstore8(clamp(convert_int8(f) + 1, 0, n - 1), side, i1);
                vstore8(p - f, side, w);
            }
            for (int k = 0; k < 8; ++k) {
                const int j = k + 8;
                result[k] += weights[i] * (mix(mix(read_texel(inTexture, (int2)(i0[k], b0)),
                                                   read_texel(inTexture, (int2)(i1[k], b0)), w[k]),
                                               mix(read_texel(inTexture, (int2)(i0[k], b1)),
                                                   read_texel(inTexture, (int2)(i1[k], b1)), w[k]),
                                               wb) +
                                           mix(mix(read_texel(inTexture, (int2)(i0[j], b0)),
                                                   read_texel(inTexture, (int2)(i1[j], b0)), w[j]),
                                               mix(read_texel(inTexture, (int2)(i0[j], b1)),
                                                   read_texel(inTexture, (int2)(i1[j], b1)), w[j]),
                                               wb));
            }
        }
    } else {
        const float2 last = convert_float2(size - 1);
        for (int k = 0; k < 8; ++k) {
            const float2 c = (float2)((float)column[k], (float)y);
            for (int i = 0; i < samples; ++i) {
                const float2 d = direction * offsets[i];
                float2 q0 = c + d;
                float2 q1 = c - d;
                // A sample off the image falls back to the centre's coordinate on that axis.
                q0 = select(q0, c, (q0 < 0.0f) | (q0 > last));
                q1 = select(q1, c, (q1 < 0.0f) | (q1 > last));
                result[k] +=
                    weights[i] * (tex2D_bilinear(inTexture, q0.x, q0.y) + tex2D_bilinear(inTexture, q1.x, q1.y));
            }
        }
    }
    for (int k = 0; k < 8; ++k)
        if (x0 + k < size.x)
            write_image(outTexture, (int2)(x0 + k, y), result[k]);
}

#endif
