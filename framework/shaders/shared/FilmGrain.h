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
//   first_row              the grain (or resampled) row of the texture's first row, for a band of them
// kernel_film_grain_resampler, bound by impl::FilmGrainKernelImpl (each item a run of
// LMVT_FILM_GRAIN_RESAMPLE_RUN pixels of one row):
//   inTexture, outTexture  the stage's destination (in place)
//   grainTexture           the grain texture
//   scale                  map(scale): magnification of the grain
//   amount, shadows, midtones, highlights   level() of the bounded values of the same names
//   overscan_mask          the gate mask (1 x 1: none)
//   grain_height           the rows of the whole grain (0: the texture's)
//   grain_first_row        the grain (or resampled) row of the texture's first row, for a band of them
//   first_y, band_rows     the image row of the launch's first row and its rows (0: every row)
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

// The tile's noise at texel x of the run that starts at x0, kept by lane (the four fields apart).
#define LMVT_GRAIN_RUN_NOISE(x, value)                                                                                 \
    {                                                                                                                  \
        const float4 noise_ = (value);                                                                                 \
        const int lane_ = (x) - x0;                                                                                    \
        dark.s[lane_] = noise_.x;                                                                                      \
        bright.s[lane_] = noise_.y;                                                                                    \
        green.s[lane_] = noise_.z;                                                                                     \
        blue.s[lane_] = noise_.w;                                                                                      \
    }

// The grain column (or row) that column `i` of a texture of resampled columns holds: each pixel of
// a resampled image `resampled` pixels wide reads the three grain columns around its own (the
// resampler's q, see below), and the texture keeps just those, three per pixel, in that order.
inline int grain_resampled_texel(int i, int resampled, int grain, float magnification) {
    const int pixel = i / 3;
    const float last = (float)max(resampled - 1, 1);
    const int q = convert_int((float)pixel / last * (float)grain / magnification);
    return clamp(q - 1 + i % 3, 0, grain - 1);
}

// The four noise fields of the grain at texel g, one texel alone: the blocks and seam weights of
// the runs below, for a texture whose columns are not consecutive grain texels. h00, h10, h01 and
// h11 are the hashes (grain_block_hash) of the blocks before and after g's nearest block edges:
// before both, after the column edge, after the row edge, after both.
LMVT_PIXEL_FUNCTION float4 grain_noise_at(texture2d_in noise_tile, int2 tile_size, int2 g, uint h00, uint h10,
                                          uint h01, uint h11) {
    const int2 edge = (int2)(grain_seam_edge(g.x), grain_seam_edge(g.y));
    const int2 first = edge - 1;
    const float tx = grain_seam_place(g.x, edge.x);
    const float ty = grain_seam_place(g.y, edge.y);
    const bool seam_x = tx > 0.0f && tx < 1.0f;
    const bool seam_y = ty > 0.0f && ty < 1.0f;
    const int2 only = (int2)(tx == 0.0f ? first.x : edge.x, ty == 0.0f ? first.y : edge.y);
    // The hashes of the blocks before and after the column edge in the row of blocks g lies in.
    const uint row_before = ty == 0.0f ? h00 : h01;
    const uint row_after = ty == 0.0f ? h10 : h11;
    if (!seam_x && !seam_y)
        return read_texel(noise_tile, grain_placed_texel(g, only, tx == 0.0f ? row_before : row_after, tile_size));
    if (!seam_y) {
        const int2 b0 = (int2)(first.x, only.y);
        const int2 b1 = (int2)(edge.x, only.y);
        return grain_weight_before(tx) * read_texel(noise_tile, grain_placed_texel(g, b0, row_before, tile_size)) +
               grain_weight_after(tx) * read_texel(noise_tile, grain_placed_texel(g, b1, row_after, tile_size));
    }
    const float w0 = grain_weight_before(ty);
    const float w1 = grain_weight_after(ty);
    if (!seam_x) {
        const int2 b0 = (int2)(only.x, first.y);
        const int2 b1 = (int2)(only.x, edge.y);
        return w0 * read_texel(noise_tile, grain_placed_texel(g, b0, tx == 0.0f ? h00 : h10, tile_size)) +
               w1 * read_texel(noise_tile, grain_placed_texel(g, b1, tx == 0.0f ? h01 : h11, tile_size));
    }
    const float before = grain_weight_before(tx);
    const float after = grain_weight_after(tx);
    const int2 b10 = (int2)(edge.x, first.y);
    const int2 b01 = (int2)(first.x, edge.y);
    float4 noise = (before * w0) * read_texel(noise_tile, grain_placed_texel(g, first, h00, tile_size));
    noise += (after * w0) * read_texel(noise_tile, grain_placed_texel(g, b10, h10, tile_size));
    noise += (before * w1) * read_texel(noise_tile, grain_placed_texel(g, b01, h01, tile_size));
    noise += (after * w1) * read_texel(noise_tile, grain_placed_texel(g, edge, h11, tile_size));
    return noise;
}

// The block hashes of grain_noise_at for sixteen texels of one row at once (as vectors: per texel
// the four hashes cost as much as the texel's reads).
typedef union {
    uint16 v;
    uint s[16];
} lmvt_grain_hashes;

// The grain columns of a run's texels, reached by index.
typedef union {
    int16 v;
    int s[16];
} lmvt_grain_texels;

// The source's luma at the grain texels (x.s[k], y) of a run of a grain of `size`, the source of
// another size: sampled_color's bilinear read at each, with the sixteen texels' source columns and
// weights worked out as vectors (per texel they cost as much as the reads).
inline float16 grain_source_luma(texture2d_in image, int2 size, lmvt_grain_texels x, int y) {
    const int2 source = texture_dim(image);
    const float2 span = convert_float2(max(size - 1, (int2)(1, 1)));
    const float py = (float)y / span.y * (float)(source.y - 1) - LUMIVANT_BILINEAR_SHIFT;
    int j = convert_int_sat(py);
    j -= (float)j > py ? 1 : 0;
    const float fy = py - (float)j;
    const float16 px = convert_float16(x.v) / span.x * (float)(source.x - 1) - LUMIVANT_BILINEAR_SHIFT;
    lmvt_grain_texels i;
    i.v = convert_int16_sat(px);
    // floor without the call: one less where the truncation rounded up (a comparison's true is -1).
    i.v += convert_float16(i.v) > px;
    lmvt_run16 fx, luma;
    fx.v = px - convert_float16(i.v);
    for (int k = 0; k < 16; ++k) {
        const float4 top = mix(read_image(image, (int2)(i.s[k], j)), read_image(image, (int2)(i.s[k] + 1, j)), fx.s[k]);
        const float4 bottom =
            mix(read_image(image, (int2)(i.s[k], j + 1)), read_image(image, (int2)(i.s[k] + 1, j + 1)), fx.s[k]);
        luma.s[k] = dot(mix(top, bottom, fy).xyz, kIMP_Y_YUV_factor);
    }
    return luma.v;
}

// resampled_width, resampled_height: 0, or the size of the resampler's destination when the texture
// keeps only the grain columns, or rows, that resampler reads (a preview much smaller than the
// grain reads a few of every grain texels); grain_width and grain_height are then the grain's own.
__kernel void kernel_film_grain_generator(LMVT_TEXTURE2D_IN(inTexture), LMVT_TEXTURE2D_OUT(outTexture),
                                          LMVT_TEXTURE2D_IN(noise_tile), uint colored, float color, float timer,
                                          int grain_width, int grain_height, int resampled_width,
                                          int resampled_height, float magnification, int first_row) {
    LMVT_TEXTURES(inTexture, outTexture, noise_tile);
    const int2 texture_size = texture_dim(outTexture);
    const int2 size = (int2)(resampled_width > 0 ? grain_width : texture_size.x,
                             resampled_height > 0 || grain_height > 0 ? grain_height : texture_size.y);
    const int x0 = (int)get_global_id(0) * LMVT_FILM_GRAIN_RUN;
    const int row = (int)get_global_id(1);
    if (x0 >= texture_size.x || row >= texture_size.y)
        return;
    const int y = resampled_height > 0
                      ? grain_resampled_texel(first_row + row, resampled_height, grain_height, magnification)
                      : first_row + row;
    if (resampled_width > 0) {
        // Texel by texel: the run's columns are grain columns apart.
        const int n = min(LMVT_FILM_GRAIN_RUN, texture_size.x - x0);
        const uint seed = as_uint(timer);
        const int2 tile_size = texture_dim(noise_tile);
        const int2 source_size = texture_dim(inTexture);
        const bool same_size = source_size.x == size.x && source_size.y == size.y;
        lmvt_grain_texels columns;
        for (int i = 0; i < 16; ++i)
            columns.s[i] = grain_resampled_texel(x0 + min(i, n - 1), resampled_width, grain_width, magnification);
        lmvt_run16 sampled;
        sampled.v = 0.0f;
        if (!same_size)
            sampled.v = grain_source_luma(inTexture, size, columns, y);
        // The blocks before and after each texel's nearest column edge, in the rows of blocks
        // before and after the row's nearest edge.
        const uint16 block_before = as_uint16((columns.v + 32) >> 6) - 1u;
        const uint16 x_before = block_before * 0x8da6b343u;
        const uint16 x_after = (block_before + 1u) * 0x8da6b343u;
        const uint y_before = (uint)(grain_seam_edge(y) - 1) * 0xd8163841u;
        const uint y_after = (uint)grain_seam_edge(y) * 0xd8163841u;
        lmvt_grain_hashes h00, h10, h01, h11;
        h00.v = lattice_hash16(x_before ^ y_before ^ seed);
        h10.v = lattice_hash16(x_after ^ y_before ^ seed);
        h01.v = lattice_hash16(x_before ^ y_after ^ seed);
        h11.v = lattice_hash16(x_after ^ y_after ^ seed);
        lmvt_run16 red, green, blue;
        red.v = green.v = blue.v = 0.0f;
        for (int i = 0; i < n; ++i) {
            const int2 g = (int2)(columns.s[i], y);
            const float4 noise = grain_noise_at(noise_tile, tile_size, g, h00.s[i], h10.s[i], h01.s[i], h11.s[i]);
            float luma = sampled.s[i];
            if (same_size) {
                const float3 in = read_texel(inTexture, g).xyz;
                luma = in.x * 0.2125f + in.y * 0.7154f + in.z * 0.0721f;
            }
            const float r = mix(noise.x, noise.y, luma);
            red.s[i] = r;
            green.s[i] = colored != 0 ? mix(r, noise.z, color) : r;
            blue.s[i] = colored != 0 ? mix(r, noise.w, color) : r;
        }
        write_run16_within(outTexture, (int2)(x0, row), n, red.v + 0.5f, green.v + 0.5f, blue.v + 0.5f, (float16)(1.0f));
        return;
    }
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
    // The four noise fields by lane: luma-dark and luma-bright grain, green and blue.
    lmvt_run16 dark, bright, green, blue;
    dark.v = bright.v = green.v = blue.v = 0.0f;
    if (!seam_x && !seam_y) {
        const uint h = grain_block_hash(only, seed);
        for (int x = x0; x < x1; ++x) {
            LMVT_GRAIN_RUN_NOISE(x, read_texel(noise_tile, grain_placed_texel((int2)(x, y), only, h, tile_size)));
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
            LMVT_GRAIN_RUN_NOISE(x, noise);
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
            LMVT_GRAIN_RUN_NOISE(x, noise);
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
            LMVT_GRAIN_RUN_NOISE(x, noise);
        }
    }

    // The image's luma at grain size mixes the dark and bright grain; colour mixes in green and
    // blue. The run is one float16 per channel, written as one where the whole run lies inside.
    const int n = x1 - x0;
    const int2 source_size = texture_dim(inTexture);
    float16 luma;
    if (n == LMVT_FILM_GRAIN_RUN && source_size.x == size.x && source_size.y == size.y) {
        float16 r, g, b, a;
        read_run16(inTexture, (int2)(x0, y), &r, &g, &b, &a);
        luma = r * 0.2125f + g * 0.7154f + b * 0.0721f;
    } else if (source_size.x == size.x && source_size.y == size.y) {
        lmvt_run16 l;
        l.v = 0.0f;
        for (int x = x0; x < x1; ++x)
            l.s[x - x0] = dot(read_texel(inTexture, (int2)(x, y)).xyz, kIMP_Y_YUV_factor);
        luma = l.v;
    } else {
        // Texels past the run's end repeat its last one: sampled, never written.
        lmvt_grain_texels columns;
        columns.v = min((int16)(x0) + (int16)(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15), (int16)(x1 - 1));
        luma = grain_source_luma(inTexture, size, columns, y);
    }
    const float16 red = mix(dark.v, bright.v, luma);
    const float16 g = colored != 0 ? mix(red, green.v, color) : red;
    const float16 b = colored != 0 ? mix(red, blue.v, color) : red;
    write_run16_within(outTexture, (int2)(x0, row), n, red + 0.5f, g + 0.5f, b + 0.5f, (float16)(1.0f));
}
#undef LMVT_GRAIN_RUN_NOISE

// The mean of the 3 x 3 texels of rows y around column q, clamped to the edges (RGB).
inline float3 grain_box_mean(texture2d_in grain, int q, int3 y) {
    const int2 size = texture_dim(grain);
    const int3 x = clamp((int3)(q - 1, q, q + 1), 0, size.x - 1);
    float3 sum = read_texel(grain, (int2)(x.x, y.x)).xyz + read_texel(grain, (int2)(x.y, y.x)).xyz +
                 read_texel(grain, (int2)(x.z, y.x)).xyz;
    sum += read_texel(grain, (int2)(x.x, y.y)).xyz + read_texel(grain, (int2)(x.y, y.y)).xyz +
           read_texel(grain, (int2)(x.z, y.y)).xyz;
    sum += read_texel(grain, (int2)(x.x, y.z)).xyz + read_texel(grain, (int2)(x.y, y.z)).xyz +
           read_texel(grain, (int2)(x.z, y.z)).xyz;
    return sum * (1.0f / 9.0f);
}

// The grain columns q of a run's pixels, reached by index.
typedef union {
    int16 v;
    int s[LMVT_FILM_GRAIN_RESAMPLE_RUN];
} lmvt_grain_columns;

// The grain columns whose 3-row sums a run keeps in the general case: its texels' span with a
// neighbour on each side, for grain up to twice as dense as the image's pixels per magnification.
// A denser grain texture (a reduced preview of a much larger frame) takes the nine taps per pixel.
#define LMVT_GRAIN_RUN_COLUMNS (2 * LMVT_FILM_GRAIN_RESAMPLE_RUN + 2)

// The sum of the three columns j, j + 1 and j + 2 for each j of a run, from the run's column sums c
// (columns 0 .. 15) and the two columns after it.
inline float16 grain_three_columns(float16 c, float after, float next) {
    return c + (float16)(c.s1234, c.s5678, c.s9abc, c.sdef, after) + (float16)(c.s2345, c.s6789, c.sabcd, c.sef, after, next);
}

// Each item lays the grain over a run of LMVT_FILM_GRAIN_RESAMPLE_RUN pixels of one row: the run
// is read into private memory before anything is written (the pass runs in place), each channel
// goes through the tone bands as one float16, and the pixels the image holds are written back. A
// run past the image's right edge repeats the edge pixel and leaves the copies unwritten.
__kernel void kernel_film_grain_resampler(LMVT_TEXTURE2D_IN(inTexture), LMVT_TEXTURE2D_OUT(outTexture),
                                          LMVT_TEXTURE2D_IN(grainTexture), float scale, float amount, float shadows,
                                          float midtones, float highlights, LMVT_TEXTURE2D_IN(overscan_mask),
                                          int resampled_columns, int resampled_rows, int grain_height,
                                          int grain_first_row, int first_y, int band_rows) {
    LMVT_TEXTURES(inTexture, outTexture, grainTexture, overscan_mask);
    const int2 size = texture_dim(outTexture);
    const int x0 = (int)get_global_id(0) * LMVT_FILM_GRAIN_RESAMPLE_RUN;
    const int y = first_y + (int)get_global_id(1);
    if (x0 >= size.x || y >= size.y || (band_rows > 0 && (int)get_global_id(1) >= band_rows))
        return;
    const int n = min(LMVT_FILM_GRAIN_RESAMPLE_RUN, size.x - x0);
    const int16 x = min((int16)(x0) + (int16)(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                        (int16)(size.x - 1));

    float16 r, g, b, a;
    read_run16_within(inTexture, (int2)(x0, y), n, &r, &g, &b, &a);

    // The grain texel q of each pixel: its place in the image (0 to 1; a one-texel-wide or -tall
    // image maps that axis onto the grain's first column or row) times the grain's size over the
    // magnification. Nine taps around q, a 3 x 3 mean clamped to the grain's edges, keep a reduced
    // view of the grain free of aliasing without a blur pass. The run's q are ascending: the sums
    // of three rows are taken once per column, and where q steps by 0 or 1 (grain no denser than
    // the pixels) away from the grain's left and right edges, as vectors of sixteen columns.
    const int2 grain_size = texture_dim(grainTexture);
    // A band of the grain's rows is read at its place in the whole grain.
    const int grain_rows = grain_height > 0 ? grain_height : grain_size.y;
    const float2 last = convert_float2(max(size - 1, (int2)(1)));
    const int qy = convert_int((float)y / last.y * (float)grain_rows / scale);
    lmvt_grain_columns qx;
    // A texture of resampled columns holds each pixel's three grain columns at 3 x (the generator's).
    qx.v = resampled_columns != 0 ? 3 * x + 1 : convert_int16(convert_float16(x) / last.x * (float)grain_size.x / scale);
    const int first = qx.s[0];
    const int span = qx.s[LMVT_FILM_GRAIN_RESAMPLE_RUN - 1] - first;
    // A texture of resampled rows holds this row's three grain rows at 3 y (the generator's).
    const int row0 = (resampled_rows != 0 ? 3 * y : clamp(qy - 1, 0, grain_rows - 1)) - grain_first_row;
    const int row1 = (resampled_rows != 0 ? 3 * y + 1 : clamp(qy, 0, grain_rows - 1)) - grain_first_row;
    const int row2 = (resampled_rows != 0 ? 3 * y + 2 : clamp(qy + 1, 0, grain_rows - 1)) - grain_first_row;
    float16 gr, gg, gb;
    const int16 step = qx.v - (int16)(qx.v.s0, qx.v.s0123, qx.v.s4567, qx.v.s89ab, qx.v.scde);
    if (all(step >= 0 && step <= 1) && first >= 1 && first + LMVT_FILM_GRAIN_RESAMPLE_RUN - 2 < grain_size.x) {
        // Columns first - 1 .. first + 14 as vectors, first + 15 and first + 16 (clamped) apart.
        float16 cr, cg, cb, ca, tr, tg, tb;
        read_run16(grainTexture, (int2)(first - 1, row0), &cr, &cg, &cb, &ca);
        read_run16(grainTexture, (int2)(first - 1, row1), &tr, &tg, &tb, &ca);
        cr += tr;
        cg += tg;
        cb += tb;
        read_run16(grainTexture, (int2)(first - 1, row2), &tr, &tg, &tb, &ca);
        cr += tr;
        cg += tg;
        cb += tb;
        const int after = min(first + LMVT_FILM_GRAIN_RESAMPLE_RUN - 1, grain_size.x - 1);
        const int next = min(first + LMVT_FILM_GRAIN_RESAMPLE_RUN, grain_size.x - 1);
        const float4 column_after = read_texel(grainTexture, (int2)(after, row0)) +
                                    read_texel(grainTexture, (int2)(after, row1)) +
                                    read_texel(grainTexture, (int2)(after, row2));
        const float4 column_next = read_texel(grainTexture, (int2)(next, row0)) +
                                   read_texel(grainTexture, (int2)(next, row1)) +
                                   read_texel(grainTexture, (int2)(next, row2));
        gr = grain_three_columns(cr, column_after.x, column_next.x) * (1.0f / 9.0f);
        gg = grain_three_columns(cg, column_after.y, column_next.y) * (1.0f / 9.0f);
        gb = grain_three_columns(cb, column_after.z, column_next.z) * (1.0f / 9.0f);
        // Pixel i takes the sums at q - first = i - behind; q steps by 0 or 1 from pixel to pixel
        // (the grain no denser than the pixels), so behind never falls and the sums shifted by one
        // lane at a time, as far as the last pixel is behind, serve every pixel (a shuffle by
        // variable lanes compiled to one load per lane).
        const int16 behind = (int16)(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15) - (qx.v - first);
        float16 sr = gr, sg = gg, sb = gb;
        for (int d = 1; d <= behind.sf; ++d) {
            sr = (float16)(sr.s0, sr.s0123, sr.s4567, sr.s89ab, sr.scde);
            sg = (float16)(sg.s0, sg.s0123, sg.s4567, sg.s89ab, sg.scde);
            sb = (float16)(sb.s0, sb.s0123, sb.s4567, sb.s89ab, sb.scde);
            const int16 here = behind == (int16)(d);
            gr = select(gr, sr, here);
            gg = select(gg, sg, here);
            gb = select(gb, sb, here);
        }
    } else if (span >= 0 && span + 3 <= LMVT_GRAIN_RUN_COLUMNS) {
        float4 columns[LMVT_GRAIN_RUN_COLUMNS];
        for (int j = 0; j < span + 3; ++j) {
            const int c = clamp(first - 1 + j, 0, grain_size.x - 1);
            columns[j] = read_texel(grainTexture, (int2)(c, row0)) + read_texel(grainTexture, (int2)(c, row1)) +
                         read_texel(grainTexture, (int2)(c, row2));
        }
        lmvt_run16 sr, sg, sb;
        for (int i = 0; i < LMVT_FILM_GRAIN_RESAMPLE_RUN; ++i) {
            const int k = qx.s[i] - first;
            const float4 sum = columns[k] + columns[k + 1] + columns[k + 2];
            sr.s[i] = sum.x;
            sg.s[i] = sum.y;
            sb.s[i] = sum.z;
        }
        gr = sr.v * (1.0f / 9.0f);
        gg = sg.v * (1.0f / 9.0f);
        gb = sb.v * (1.0f / 9.0f);
    } else {
        lmvt_run16 mr, mg, mb;
        for (int i = 0; i < LMVT_FILM_GRAIN_RESAMPLE_RUN; ++i) {
            const float3 mean = grain_box_mean(grainTexture, qx.s[i], (int3)(row0, row1, row2));
            mr.s[i] = mean.x;
            mg.s[i] = mean.y;
            mb.s[i] = mean.z;
        }
        gr = mr.v;
        gg = mg.v;
        gb = mb.v;
    }

    // The gate mask scales the grain, and its luma the highlight band.
    float16 highlight_mask = 1.0f;
    const int2 mask_size = texture_dim(overscan_mask);
    if (mask_size.x > 1 && mask_size.y > 1) {
        lmvt_run16 mr, mg, mb, ml;
        for (int i = 0; i < LMVT_FILM_GRAIN_RESAMPLE_RUN; ++i) {
            const float3 m = sampled_color(overscan_mask, size, (int2)(x0 + min(i, n - 1), y)).xyz;
            mr.s[i] = m.x;
            mg.s[i] = m.y;
            mb.s[i] = m.z;
            ml.s[i] = dot(m, kIMP_Y_YUV_factor);
        }
        gr *= mr.v;
        gg *= mg.v;
        gb *= mb.v;
        highlight_mask = ml.v;
    }

    // grain_tone_bands on the run's channels.
    const float16 luma = r * 0.2125f + g * 0.7154f + b * 0.0721f;
    const float16 shadow_d = luma * 5.0f;
    const float16 midtone_d = (luma - 0.5f) * 5.0f;
    const float16 highlight_d = (luma - 1.0f) * 5.0f;
    const float16 shadow_w = 2.0f * shadows * amount * lmvt_exp2(-0.5f * M_LOG2E_F * shadow_d * shadow_d);
    const float16 midtone_w = midtones * amount * lmvt_exp2(-0.5f * M_LOG2E_F * midtone_d * midtone_d);
    const float16 highlight_w =
        2.0f * highlights * highlight_mask * amount * lmvt_exp2(-0.5f * M_LOG2E_F * highlight_d * highlight_d);
    float16 cr = r, cg = g, cb = b;
    // Negative channels (colours outside the gamut) count as 0 in the power.
    cr = mix(cr, blendOverlay(positive_pow(cr, 0.8f), gr), shadow_w);
    cg = mix(cg, blendOverlay(positive_pow(cg, 0.8f), gg), shadow_w);
    cb = mix(cb, blendOverlay(positive_pow(cb, 0.8f), gb), shadow_w);
    cr = mix(cr, blendOverlay(cr, gr), midtone_w);
    cg = mix(cg, blendOverlay(cg, gg), midtone_w);
    cb = mix(cb, blendOverlay(cb, gb), midtone_w);
    cr = mix(cr, blendOverlay(cr - 0.2f, gr), highlight_w);
    cg = mix(cg, blendOverlay(cg - 0.2f, gg), highlight_w);
    cb = mix(cb, blendOverlay(cb - 0.2f, gb), highlight_w);

    // blend_normal(in, (rgb, 0.5)).
    const float16 alpha = 0.5f + a * (1.0f - 0.5f);
    const float16 inverse = 1.0f / select(alpha, alpha + 1.0f, islessequal(alpha, 0.0f));
    r = clamp((cr * 0.5f + r * a * (1.0f - 0.5f)) * inverse, 0.0f, 1.0f);
    g = clamp((cg * 0.5f + g * a * (1.0f - 0.5f)) * inverse, 0.0f, 1.0f);
    b = clamp((cb * 0.5f + b * a * (1.0f - 0.5f)) * inverse, 0.0f, 1.0f);
    a = clamp(alpha, 0.0f, 1.0f);
    write_run16_within(outTexture, (int2)(x0, y), n, r, g, b, a);
}

#endif
