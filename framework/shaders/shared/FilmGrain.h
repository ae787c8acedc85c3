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
// kernel_film_grain_generator, bound by FilmGrainGenerator (each item a run of LMVT_FILM_GRAIN_RUN
// texels of one row):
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

#include "framework/shaders/shared/FilmGrainRun.h"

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
//
// Per axis, a coordinate's nearest block edge and its place across that edge's seam: 0 before it,
// 1 after it, between inside it. Seams begin and end at multiples of 16, so the texels of a run
// (FilmGrainRun.h) share their edge and whether they lie in a seam; each item draws its blocks'
// placements once and takes the run through one of four loops, with no test per texel.
inline int grain_seam_edge(int v) { return (v + 32) >> 6; }
inline float grain_seam_place(int v, int edge) {
    return clamp(((float)(v - edge * 64) + 0.5f) / (float)LMVT_GRAIN_SEAM + 0.5f, 0.0f, 1.0f);
}
// The weights of the fields before and after an edge at place t: the cosine and sine of twice the
// angle whose tangent is t, without a call of either: (1 - t^2, 2 t) / (1 + t^2).
inline float grain_weight_before(float t) { return (1.0f - t * t) * (1.0f / (1.0f + t * t)); }
inline float grain_weight_after(float t) { return 2.0f * t * (1.0f / (1.0f + t * t)); }

// One texel of the grain texture from the tile's noise at it.
inline void grain_generator_texel(texture2d_in inTexture, texture2d_out outTexture, int2 size, int2 gid,
                                  float4 noise, uint colored, float color) {
    const float4 in = sampled_color(inTexture, size, gid);
    const float luma = dot(in.xyz, kIMP_Y_YUV_factor);
    const float3 grain = grain_colour(mix(noise.x, noise.y, luma), noise.z, noise.w, colored, color);
    write_image(outTexture, gid, (float4)(grain + 0.5f, 1.0f));
}

__kernel void kernel_film_grain_generator(LMVT_TEXTURE2D_IN(inTexture), LMVT_TEXTURE2D_OUT(outTexture),
                                          LMVT_TEXTURE2D_IN(noise_tile), uint colored, float color, float timer) {
    LMVT_TEXTURES(inTexture, outTexture, noise_tile);
    const int2 size = texture_dim(outTexture);
    const int x0 = (int)get_global_id(0) * LMVT_FILM_GRAIN_RUN;
    const int y = (int)get_global_id(1);
    if (x0 >= size.x || y >= size.y)
        return;
    const int x1 = min(x0 + LMVT_FILM_GRAIN_RUN, size.x);
    const int2 tile_size = texture_dim(noise_tile);
    const uint seed = as_uint(timer);

    // The run's blocks: `first` before each axis's edge and `edge` after it. Outside a seam only
    // one of them shows, the one on the run's side.
    const int2 edge = (int2)(grain_seam_edge(x0), grain_seam_edge(y));
    const int2 first = edge - 1;
    const float tx0 = grain_seam_place(x0, edge.x);
    const float ty = grain_seam_place(y, edge.y);
    const bool seam_x = tx0 > 0.0f && tx0 < 1.0f;
    const bool seam_y = ty > 0.0f && ty < 1.0f;
    const int2 only = (int2)(tx0 == 0.0f ? first.x : edge.x, ty == 0.0f ? first.y : edge.y);
    if (!seam_x && !seam_y) {
        const uint h = grain_block_hash(only, seed);
        for (int x = x0; x < x1; ++x) {
            const int2 gid = (int2)(x, y);
            grain_generator_texel(inTexture, outTexture, size, gid,
                                  read_texel(noise_tile, grain_placed_texel(gid, only, h, tile_size)), colored, color);
        }
    } else if (!seam_y) {
        // Across a vertical edge, in the block row of the run.
        const int2 b0 = (int2)(first.x, only.y);
        const int2 b1 = (int2)(edge.x, only.y);
        const uint h0 = grain_block_hash(b0, seed);
        const uint h1 = grain_block_hash(b1, seed);
        for (int x = x0; x < x1; ++x) {
            const int2 gid = (int2)(x, y);
            const float t = grain_seam_place(x, edge.x);
            const float4 noise = grain_weight_before(t) * read_texel(noise_tile, grain_placed_texel(gid, b0, h0, tile_size)) +
                                 grain_weight_after(t) * read_texel(noise_tile, grain_placed_texel(gid, b1, h1, tile_size));
            grain_generator_texel(inTexture, outTexture, size, gid, noise, colored, color);
        }
    } else if (!seam_x) {
        // Across a horizontal edge, in the block column of the run.
        const int2 b0 = (int2)(only.x, first.y);
        const int2 b1 = (int2)(only.x, edge.y);
        const uint h0 = grain_block_hash(b0, seed);
        const uint h1 = grain_block_hash(b1, seed);
        const float w0 = grain_weight_before(ty);
        const float w1 = grain_weight_after(ty);
        for (int x = x0; x < x1; ++x) {
            const int2 gid = (int2)(x, y);
            const float4 noise = w0 * read_texel(noise_tile, grain_placed_texel(gid, b0, h0, tile_size)) +
                                 w1 * read_texel(noise_tile, grain_placed_texel(gid, b1, h1, tile_size));
            grain_generator_texel(inTexture, outTexture, size, gid, noise, colored, color);
        }
    } else {
        // Where four blocks meet.
        const uint h00 = grain_block_hash(first, seed);
        const uint h10 = grain_block_hash((int2)(edge.x, first.y), seed);
        const uint h01 = grain_block_hash((int2)(first.x, edge.y), seed);
        const uint h11 = grain_block_hash(edge, seed);
        const float w0 = grain_weight_before(ty);
        const float w1 = grain_weight_after(ty);
        for (int x = x0; x < x1; ++x) {
            const int2 gid = (int2)(x, y);
            const float t = grain_seam_place(x, edge.x);
            const float before = grain_weight_before(t);
            const float after = grain_weight_after(t);
            float4 noise = (before * w0) * read_texel(noise_tile, grain_placed_texel(gid, first, h00, tile_size));
            noise += (after * w0) * read_texel(noise_tile, grain_placed_texel(gid, (int2)(edge.x, first.y), h10, tile_size));
            noise += (before * w1) * read_texel(noise_tile, grain_placed_texel(gid, (int2)(first.x, edge.y), h01, tile_size));
            noise += (after * w1) * read_texel(noise_tile, grain_placed_texel(gid, edge, h11, tile_size));
            grain_generator_texel(inTexture, outTexture, size, gid, noise, colored, color);
        }
    }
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
