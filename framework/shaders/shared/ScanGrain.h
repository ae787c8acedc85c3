// Scan grain ("Noise" grain mode): gradient noise added at the destination's own resolution, its
// placement following each pixel's colour: where the colour is flat the noise is one coherent
// field, where it varies the noise is drawn afresh per pixel.
//
// kernel_scan_grain_tile makes the noise tile: three fields (red, green, blue) of gradient noise
// with a lattice cell of LMVT_SCAN_GRAIN_CELL texels, seamless across the tile's edges:
//   outTexture   the tile (its side a power of two, at least LMVT_SCAN_GRAIN_CELL)
//   timer        a random number in [0, 1) drawn when the tile is made
// kernel_scan_grain, bound by ScanGrainKernel from State.grain_options:
//   inTexture, outTexture  the destination (in place)
//   noise_tile             the tile
//   scale                  max(W / 1920, H / 1080) * norm(scale) * 2.4: pixels per noise cell
//   amount                 level(amount) / 2
//   shadows, midtones, highlights  level() of the bounded values of the same names
//   cluster_size           cluster_size (picks the placements)
//   colored                1
//   color                  norm(color) when is_colored, else 1
//   _timer                 a fresh random number in [0, 1) per launch
#ifndef LMVT_SCAN_GRAIN_H
#define LMVT_SCAN_GRAIN_H

#define LMVT_SCAN_GRAIN_CELL 4

__kernel void kernel_scan_grain_tile(LMVT_TEXTURE2D_OUT(outTexture), float timer) {
    LMVT_TEXTURES(outTexture);
    const int2 gid = (int2)(get_global_id(0), get_global_id(1));
    const int2 size = texture_dim(outTexture);
    if (gid.x >= size.x || gid.y >= size.y)
        return;
    const float2 p = convert_float2(gid) / (float)LMVT_SCAN_GRAIN_CELL;
    const int period = size.x / LMVT_SCAN_GRAIN_CELL;
    write_image(outTexture, gid,
                (float4)(lattice_noise(p, grain_noise_seed(timer, 0.0f, 0u), period),
                         lattice_noise(p, grain_noise_seed(timer, 0.0f, 1u), period),
                         lattice_noise(p, grain_noise_seed(timer, 0.0f, 2u), period), 0.0f));
}

__kernel void kernel_scan_grain(LMVT_TEXTURE2D_IN(inTexture), LMVT_TEXTURE2D_OUT(outTexture),
                                LMVT_TEXTURE2D_IN(noise_tile), float scale, float amount, float shadows,
                                float midtones, float highlights, float cluster_size, uint colored, float color,
                                float _timer) {
    LMVT_TEXTURES(inTexture, outTexture, noise_tile);
    const int2 gid = (int2)(get_global_id(0), get_global_id(1));
    const int2 size = texture_dim(outTexture);
    if (gid.x >= size.x || gid.y >= size.y)
        return;
    const float4 in = sampled_color(inTexture, size, gid);

    // The colour picks where the tile shows and how it is turned; pixels of one colour share a
    // placement (a coherent field), pixels of other colours land elsewhere.
    const uint seed = grain_noise_seed(_timer, cluster_size / 256.0f, 0u);
    const uint h = lattice_hash(as_uint(in.x) ^ lattice_hash(as_uint(in.y) ^ lattice_hash(as_uint(in.z) ^ seed)));
    const int2 cell = convert_int2(convert_float2(gid) * ((float)LMVT_SCAN_GRAIN_CELL / scale));
    const int2 t = (grain_orientation(cell, h) + (int2)((int)(h >> 8), (int)(h >> 20))) &
                   (texture_dim(noise_tile) - 1);
    const float4 fields = read_texel(noise_tile, t);
    const float3 noise = grain_colour(fields.x, fields.y, fields.z, colored, color);

    const float luma = dot(in.xyz, kIMP_Y_YUV_factor);
    const float3 rgb = grain_tone_bands(in.xyz, noise + 0.5f, luma, amount, shadows, midtones, highlights, 1.0f);
    float4 out = blend_normal(in, (float4)(rgb, 0.5f));
    out.w = 1.0f;
    write_image(outTexture, gid, out);
}

#endif
