// Line convolution that reads each pair of neighbouring taps with one bilinear sample.
// kernel_convolve2_line, bound by FastBlur: inTexture, outTexture, weights and offsets (the paired
// taps of the blur radius), samples (their count), direction ((1, 0) rows, (0, 1) columns).
#ifndef LMVT_CONVOLVE2_CL
#define LMVT_CONVOLVE2_CL

__kernel void kernel_convolve2_line(LMVT_TEXTURE2D_IN(inTexture), LMVT_TEXTURE2D_OUT(outTexture),
                                    __global const float* weights, __global const float* offsets, int samples,
                                    float2 direction) {
    LMVT_TEXTURES(inTexture, outTexture);
    const int2 gid = (int2)(get_global_id(0), get_global_id(1));
    const int2 size = texture_dim(outTexture);
    if (gid.x >= size.x || gid.y >= size.y)
        return;
    const float2 c = convert_float2(gid);
    const float2 last = convert_float2(size - 1);
    float4 result = (float4)(0.0f);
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
