// Scan grain ("Noise" grain mode): gradient noise added at the destination's own resolution, its
// coordinates rotated by an angle that follows each pixel's colour.
//
// kernel_scan_grain, bound by ScanGrainKernel from State.grain_options:
//   inTexture, outTexture  the destination (in place)
//   scale                  max(W / 1920, H / 1080) * norm(scale) * 2.4: pixels per noise cell
//   amount                 level(amount) / 2
//   shadows, midtones, highlights  level() of the bounded values of the same names
//   cluster_size           cluster_size (picks the noise field)
//   colored                1
//   color                  norm(color) when is_colored, else 1
//   rotation               rotation (not read)
//   _timer                 a fresh random number in [0, 1) per launch
#ifndef LMVT_SCAN_GRAIN_H
#define LMVT_SCAN_GRAIN_H

__kernel void kernel_scan_grain(LMVT_TEXTURE2D_IN(inTexture), LMVT_TEXTURE2D_OUT(outTexture), float scale,
                                float amount, float shadows, float midtones, float highlights, float cluster_size,
                                uint colored, float color, float rotation, float _timer) {
    LMVT_TEXTURES(inTexture, outTexture);
    const int2 gid = (int2)(get_global_id(0), get_global_id(1));
    const int2 size = texture_dim(outTexture);
    if (gid.x >= size.x || gid.y >= size.y)
        return;
    const float4 in = sampled_color(inTexture, size, gid);
    const float4 sn = snoise(_timer, in);
    const float timer = 0.01f * _timer + 0.99f * (sn.x + sn.y + sn.z + sn.w) * 0.25f;

    // A one-pixel-wide or -tall image keeps that coordinate at 0.
    const float2 tc = convert_float2(gid) / convert_float2(max(size - 1, (int2)(1)));
    const float unit = cluster_size / 256.0f;
    const float w = (float)size.x;
    const float h = (float)size.y;
    const float2 cells = (float2)(w, h) / scale;

    // The channels' angles are timer + 1.425, + 3.892 and + 5.835: one sine and cosine of timer
    // and the sum formulas give all three.
    const float3 k = (float3)(1.425f, 3.892f, 5.835f);
    const float3 sk = sin(k);
    const float3 ck = cos(k);
    float c;
    const float s = sincos(timer, &c);
    const float3 sin_angle = s * ck + c * sk;
    const float3 cos_angle = c * ck - s * sk;
    const float2 p_r = coord_rot_sc(tc, sin_angle.x, cos_angle.x, w, h) * cells;
    float3 noise = (float3)(lattice_noise(p_r, grain_noise_seed(timer, unit, 0u)));
    if (colored != 0) {
        const float2 p_g = coord_rot_sc(tc, sin_angle.y, cos_angle.y, w, h) * cells;
        const float2 p_b = coord_rot_sc(tc, sin_angle.z, cos_angle.z, w, h) * cells;
        noise.y = mix(noise.x, lattice_noise(p_g, grain_noise_seed(timer, unit, 1u)), color);
        noise.z = mix(noise.x, lattice_noise(p_b, grain_noise_seed(timer, unit, 2u)), color);
    }

    const float luma = dot(in.xyz, kIMP_Y_YUV_factor);
    const float3 rgb = grain_tone_bands(in.xyz, noise + 0.5f, luma, amount, shadows, midtones, highlights, 1.0f);
    float4 out = blend_normal(in, (float4)(rgb, 0.5f));
    out.w = 1.0f;
    write_image(outTexture, gid, out);
}

#endif
