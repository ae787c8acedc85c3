// Analogue film grain: a grain texture of gradient noise at the full image's scale, then laid over
// the image in shadows, midtones and highlights.
//
// kernel_film_grain_tile makes the noise tile of a set of generator parameters (FilmGrainKernel's,
// from State.grain_options), four fields per texel: the luma-dark and luma-bright grain and the
// green and blue grain:
//   outTexture     the tile (its side a power of two)
//   is_clustered   1: the noise coordinates turn by a random angle per texel
//   cluster_size   cluster_size: lattice cell in texels per unit scale
//   scale          the raw value of scale clamped to 0.5..1.4
//   rotation       rotation: strength of the random rotation
//   timer          a random number in [0, 1) drawn when the tile is made
// kernel_film_grain_generator, bound by FilmGrainGenerator:
//   inTexture, outTexture  the stage's source (its luma at grain size), the grain texture
//   noise_tile             the tile of the stage's parameters
//   colored                1
//   color                  norm(color) when is_colored, else 1
//   timer                  a fresh random number in [0, 1) per launch: where the tile shows
// kernel_film_grain_resampler, bound by impl::FilmGrainKernelImpl:
//   inTexture, outTexture  the stage's destination (in place)
//   grainTexture           the grain texture
//   scale                  map(scale): magnification of the grain
//   amount, shadows, midtones, highlights   level() of the bounded values of the same names
//   overscan_mask          the gate mask (1 x 1: none)
#ifndef LMVT_FILM_GRAIN_H
#define LMVT_FILM_GRAIN_H

__kernel void kernel_film_grain_tile(LMVT_TEXTURE2D_OUT(outTexture), uint is_clustered, float cluster_size,
                                     float scale, float rotation, float timer) {
    LMVT_TEXTURES(outTexture);
    const int2 gid = (int2)(get_global_id(0), get_global_id(1));
    const int2 size = texture_dim(outTexture);
    if (gid.x >= size.x || gid.y >= size.y)
        return;
    const float width = (float)size.x * scale;
    const float height = (float)size.y * scale;
    const float2 pos = convert_float2(gid) / (float2)(width, height);
    const float2 mult = (float2)(width, height) / cluster_size / scale;
    const float unit = 1.0f / 256.0f / cluster_size;

    float2 p_r, p_g, p_b;
    if (is_clustered != 0) {
        // snoise's gradient has three equal components: one rotation serves every channel.
        const float angle = snoise(timer, (float4)(pos.x, timer, pos.y, timer)).x * rotation;
        p_r = p_g = p_b = coord_rot(pos, angle, width, height) * mult;
    } else {
        const float3 angle = (float3)(1.425f, 3.892f, 5.835f) * rotation * scale;
        p_r = coord_rot(pos, angle.x, width, height) * mult;
        p_g = coord_rot(pos, angle.y, width, height) * mult;
        p_b = coord_rot(pos, angle.z, width, height) * mult;
    }
    write_image(outTexture, gid,
                (float4)(lattice_noise(p_r, grain_noise_seed(timer, unit, 0u), 0),
                         lattice_noise(p_r, grain_noise_seed(timer * 0.5f, unit, 1u), 0),
                         lattice_noise(p_g, grain_noise_seed(timer, unit, 1u), 0),
                         lattice_noise(p_b, grain_noise_seed(timer, unit, 2u), 0)));
}

// The noise tile shown over the grain texture: 64 x 64 blocks, each with the tile at an offset and
// orientation of its own (so the tile never repeats visibly), whose fields cross over a seam of
// LMVT_GRAIN_SEAM texels at each edge. Weights whose squares sum to 1 keep the noise's level
// where two or four independent fields meet, and neighbouring texels stay as alike as inside a
// block: hard edges left a faint 64-texel grid.
inline float4 grain_tile_noise(texture2d_in tile, int2 gid, uint seed) {
    const int2 size = texture_dim(tile);
    // Per axis: the nearest block edge and the place across its seam, 0 before it and 1 after it.
    const int2 edge = (gid + 32) >> 6;
    const float2 t = clamp((convert_float2(gid - edge * 64) + 0.5f) / (float)LMVT_GRAIN_SEAM + 0.5f, 0.0f, 1.0f);
    if (all(t == (float2)(0.0f) || t == (float2)(1.0f)))
        return read_texel(tile, grain_block_texel(gid, edge + (t == (float2)(0.0f)), seed, size)); // true is -1
    // The cosine and sine of twice the angle whose tangent is t, without a call of either:
    // (1 - t^2, 2 t) / (1 + t^2); 1 and 0 at the seam's ends.
    const float2 d = 1.0f / (1.0f + t * t);
    const float2 before = (1.0f - t * t) * d;
    const float2 after = 2.0f * t * d;
    const int2 first = edge - 1;
    float4 noise = (float4)(0.0f);
    if (before.y > 0.0f) {
        if (before.x > 0.0f)
            noise += (before.x * before.y) * read_texel(tile, grain_block_texel(gid, first, seed, size));
        if (after.x > 0.0f)
            noise += (after.x * before.y) * read_texel(tile, grain_block_texel(gid, (int2)(edge.x, first.y), seed, size));
    }
    if (after.y > 0.0f) {
        if (before.x > 0.0f)
            noise += (before.x * after.y) * read_texel(tile, grain_block_texel(gid, (int2)(first.x, edge.y), seed, size));
        if (after.x > 0.0f)
            noise += (after.x * after.y) * read_texel(tile, grain_block_texel(gid, edge, seed, size));
    }
    return noise;
}

__kernel void kernel_film_grain_generator(LMVT_TEXTURE2D_IN(inTexture), LMVT_TEXTURE2D_OUT(outTexture),
                                          LMVT_TEXTURE2D_IN(noise_tile), uint colored, float color, float timer) {
    LMVT_TEXTURES(inTexture, outTexture, noise_tile);
    const int2 gid = (int2)(get_global_id(0), get_global_id(1));
    const int2 size = texture_dim(outTexture);
    if (gid.x >= size.x || gid.y >= size.y)
        return;
    const float4 in = sampled_color(inTexture, size, gid);
    const float luma = dot(in.xyz, kIMP_Y_YUV_factor);
    const float4 noise = grain_tile_noise(noise_tile, gid, as_uint(timer));
    const float3 grain = grain_colour(mix(noise.x, noise.y, luma), noise.z, noise.w, colored, color);
    write_image(outTexture, gid, (float4)(grain + 0.5f, 1.0f));
}

// The mean of the 3 x 3 texels around q, clamped to the edges (RGB).
inline float3 grain_box_mean(texture2d_in grain, int2 q) {
    const int2 size = texture_dim(grain);
    const int3 x = clamp((int3)(q.x - 1, q.x, q.x + 1), 0, size.x - 1);
    const int3 y = clamp((int3)(q.y - 1, q.y, q.y + 1), 0, size.y - 1);
    float3 sum = read_texel(grain, (int2)(x.x, y.x)).xyz + read_texel(grain, (int2)(x.y, y.x)).xyz +
                 read_texel(grain, (int2)(x.z, y.x)).xyz;
    sum += read_texel(grain, (int2)(x.x, y.y)).xyz + read_texel(grain, (int2)(x.y, y.y)).xyz +
           read_texel(grain, (int2)(x.z, y.y)).xyz;
    sum += read_texel(grain, (int2)(x.x, y.z)).xyz + read_texel(grain, (int2)(x.y, y.z)).xyz +
           read_texel(grain, (int2)(x.z, y.z)).xyz;
    return sum * (1.0f / 9.0f);
}

__kernel void kernel_film_grain_resampler(LMVT_TEXTURE2D_IN(inTexture), LMVT_TEXTURE2D_OUT(outTexture),
                                          LMVT_TEXTURE2D_IN(grainTexture), float scale, float amount, float shadows,
                                          float midtones, float highlights, LMVT_TEXTURE2D_IN(overscan_mask)) {
    LMVT_TEXTURES(inTexture, outTexture, grainTexture, overscan_mask);
    const int2 gid = (int2)(get_global_id(0), get_global_id(1));
    const int2 size = texture_dim(outTexture);
    if (gid.x >= size.x || gid.y >= size.y)
        return;
    const float4 in = sampled_color(inTexture, size, gid);

    // A one-texel-wide or -tall image maps that axis onto the grain's first column or row.
    const float2 c = convert_float2(gid) / convert_float2(max(size - 1, (int2)(1)));
    const int2 q = convert_int2(c * convert_float2(texture_dim(grainTexture)) / scale);
    // Nine taps: a reduced view of the grain stays free of aliasing without a blur pass.
    float3 grain = grain_box_mean(grainTexture, q);

    float highlight_mask = 1.0f;
    const int2 mask_size = texture_dim(overscan_mask);
    if (mask_size.x > 1 && mask_size.y > 1) {
        const float3 m = sampled_color(overscan_mask, size, gid).xyz;
        grain *= m;
        highlight_mask = dot(m, kIMP_Y_YUV_factor);
    }

    const float luma = dot(in.xyz, kIMP_Y_YUV_factor);
    const float3 rgb = grain_tone_bands(in.xyz, grain, luma, amount, shadows, midtones, highlights, highlight_mask);
    write_image(outTexture, gid, blend_normal(in, (float4)(rgb, 0.5f)));
}

#endif
