// Halation and bloom computed side by side from the same image and combined, with the mask views
// of both. kernel_halation_bloom_mixer, bound by HalationBloomMixer:
//   source, destination   the image (I) and the stage's destination
//   bloom_source          the bloom glow alone (B)
//   halation_source       the image with halation (H)
//   bloom_enabled, halation_enabled      bloom_options.enabled, halation_options.enabled
//   bloom_mask_mode, halation_mask_mode  bloom_options.mask_view.mode, halation_options.mask_view.mode
// H - I is the halation glow alone; it is written as it is, negative or not.
#ifndef LMVT_FILM_HALATION_BLOOM_MIXER_H
#define LMVT_FILM_HALATION_BLOOM_MIXER_H

#include "framework/shaders/shared/HalationBloomStrip.h"

__kernel void kernel_halation_bloom_mixer(LMVT_TEXTURE2D_IN(source), LMVT_TEXTURE2D_OUT(destination),
                                          LMVT_TEXTURE2D_IN(bloom_source), LMVT_TEXTURE2D_IN(halation_source),
                                          uint bloom_enabled, uint halation_enabled, uint bloom_mask_mode,
                                          uint halation_mask_mode) {
    LMVT_TEXTURES(source, destination, bloom_source, halation_source);
    const int2 gid = (int2)(get_global_id(0), get_global_id(1));
    const int2 size = texture_dim(destination);
    if (gid.x >= size.x || gid.y >= size.y)
        return;
    const float4 in = sampled_color(source, size, gid);
    float4 result = in;
    if (halation_enabled != 0) {
        const float4 h = sampled_color(halation_source, size, gid);
        if (bloom_enabled != 0) {
            const float4 b = sampled_color(bloom_source, size, gid);
            if (bloom_mask_mode != 0)
                result = halation_mask_mode != 0 ? fmax(h - in, b) : b;
            else
                result = halation_mask_mode != 0 ? h - in : h + b;
        } else {
            result = halation_mask_mode != 0 ? h - in : h;
        }
    } else if (bloom_enabled != 0) {
        const float4 b = sampled_color(bloom_source, size, gid);
        result = bloom_mask_mode != 0 ? b : b + in;
    }
    result.w = in.w;
    write_image(destination, gid, result);
}

// The bilinear footprint of the pixels of a strip over a working texture of size `working`, as
// footprint_point and bilinear_corners give it for each pixel: per pixel the column left of it
// (below, not yet clamped to the texture) and the weight of the one right of it (fx); for the
// strip's row its two rows and the weight of the lower one (fy). Columns past the image's last are
// the last one's (computed, never written), so `below` never decreases along the strip.
LMVT_PIXEL_FUNCTION void strip_footprint(int8 columns, int y, int2 size, int2 working, int8* below, float8* fx,
                                         int2* rows, float* fy) {
    const int same = working.x == size.x && working.y == size.y;
    const float2 span = convert_float2(max(size - 1, (int2)(1, 1)));
    const float2 reach = convert_float2(working - 1);
    float8 px = convert_float8(columns);
    float py = (float)y;
    if (!same) {
        px = px / span.x * reach.x - LUMIVANT_BILINEAR_SHIFT;
        py = py / span.y * reach.y - LUMIVANT_BILINEAR_SHIFT;
    }
    // floor as the truncation, one less where it rounded up (floor is a call on PoCL).
    const float8 tx = convert_float8(convert_int8_sat(px));
    const float8 below_x = tx - select((float8)(0.0f), (float8)(1.0f), isgreater(tx, px));
    *below = convert_int8_sat(below_x);
    *fx = px - below_x;
    const float ty = (float)convert_int_sat(py);
    const float below_y = ty - (ty > py ? 1.0f : 0.0f);
    const int iy = convert_int_sat(below_y);
    *rows = (int2)(clamp(iy, 0, working.y - 1), clamp(iy + 1, 0, working.y - 1));
    *fy = py - below_y;
}

// bilinear_read at one pixel of a strip_footprint.
LMVT_PIXEL_FUNCTION float4 strip_bilinear_read(texture2d_in image, int left, int right, float fx, int2 rows,
                                               float fy) {
    const float4 top = mix(read_texel(image, (int2)(left, rows.x)), read_texel(image, (int2)(right, rows.x)), fx);
    const float4 bottom = mix(read_texel(image, (int2)(left, rows.y)), read_texel(image, (int2)(right, rows.y)), fx);
    return mix(top, bottom, fy);
}

// One channel of eight float4s as the lanes of a float8.
#define LMVT_STRIP_LANES(a, c) (float8)(a[0].c, a[1].c, a[2].c, a[3].c, a[4].c, a[5].c, a[6].c, a[7].c)
#define LMVT_STRIP_LUMA(r, g, b) (0.299f * (r) + 0.587f * (g) + 0.114f * (b))

#ifdef LUMIVANT_TEXTURE_BUFFERS
// The lanes of v at the lane numbers of i (one permutation on PoCL's CPU device).
#define LMVT_LANES_AT(v, i) (float8)(v[i.s0], v[i.s1], v[i.s2], v[i.s3], v[i.s4], v[i.s5], v[i.s6], v[i.s7])
// One channel (the swizzle of its lanes in a float16 of four texels) of a window's two rows, mixed
// as strip_bilinear_read mixes them.
#define LMVT_WINDOW_CHANNEL(c)                                                                                         \
    mix(mix(LMVT_LANES_AT(((float8)(top0.c, top1.c)), left), LMVT_LANES_AT(((float8)(top0.c, top1.c)), right), fx),   \
        mix(LMVT_LANES_AT(((float8)(bottom0.c, bottom1.c)), left),                                                     \
            LMVT_LANES_AT(((float8)(bottom0.c, bottom1.c)), right), fx),                                               \
        fy)
#endif

// The strip's pixels read from `image` at a strip_footprint, one float8 per colour channel. Where
// every pixel's two columns lie within eight columns of the texture (a working texture smaller
// than the image, away from its edges), the window's texels of both rows are loaded once as lanes
// and each pixel takes its columns by lane: read pixel by pixel, the four loads and three mixes of
// every pixel of every texture were a third of the pass. Elsewhere pixel by pixel.
LMVT_PIXEL_FUNCTION void strip_bilinear_lanes(texture2d_in image, int8 below, float8 fx, int2 rows, float fy,
                                              float8* r, float8* g, float8* b) {
    const int width = texture_width(image);
#ifdef LUMIVANT_TEXTURE_BUFFERS
    const int first = below.s0;
    if (first >= 0 && first + 8 <= width && below.s7 - first < 7) {
        __global const lmvt_four_texels* top = (__global const lmvt_four_texels*)(image.texels + rows.x * width + first);
        __global const lmvt_four_texels* bottom =
            (__global const lmvt_four_texels*)(image.texels + rows.y * width + first);
        const float16 top0 = top[0], top1 = top[1], bottom0 = bottom[0], bottom1 = bottom[1];
        const uint8 left = convert_uint8(below - first);
        const uint8 right = left + 1;
        *r = LMVT_WINDOW_CHANNEL(s048c);
        *g = LMVT_WINDOW_CHANNEL(s159d);
        *b = LMVT_WINDOW_CHANNEL(s26ae);
        return;
    }
#endif
    int left[8], right[8];
    float weight[8];
    vstore8(clamp(below, 0, width - 1), 0, left);
    vstore8(clamp(below + 1, 0, width - 1), 0, right);
    vstore8(fx, 0, weight);
    float4 texels[8];
    for (int k = 0; k < 8; ++k)
        texels[k] = strip_bilinear_read(image, left[k], right[k], weight[k], rows, fy);
    *r = LMVT_STRIP_LANES(texels, x);
    *g = LMVT_STRIP_LANES(texels, y);
    *b = LMVT_STRIP_LANES(texels, z);
}


// The strip's pixels of the image (of the destination's size, or sampled to it) as four float8
// channels, and the strip's results written back. Where the strip lies whole in a row of a
// texture of that size, its eight texels are loaded, or stored, as two runs of four texels and
// rearranged by lane; otherwise texel by texel, a strip past the image's edge repeating its last
// pixel and writing only the pixels inside.
LMVT_PIXEL_FUNCTION void strip_read_image(texture2d_in image, int2 size, int x0, int y, float8* r, float8* g,
                                          float8* b, float8* a) {
#ifdef LUMIVANT_TEXTURE_BUFFERS
    if (x0 + 8 <= size.x && texture_width(image) == size.x && texture_height(image) == size.y) {
        __global const lmvt_four_texels* row = (__global const lmvt_four_texels*)(image.texels + y * size.x + x0);
        const float16 q0 = row[0], q1 = row[1];
        *r = (float8)(q0.s048c, q1.s048c);
        *g = (float8)(q0.s159d, q1.s159d);
        *b = (float8)(q0.s26ae, q1.s26ae);
        *a = (float8)(q0.s37bf, q1.s37bf);
        return;
    }
#endif
    float4 texels[8];
    for (int k = 0; k < 8; ++k)
        texels[k] = sampled_color(image, size, (int2)(min(x0 + k, size.x - 1), y));
    *r = LMVT_STRIP_LANES(texels, x);
    *g = LMVT_STRIP_LANES(texels, y);
    *b = LMVT_STRIP_LANES(texels, z);
    *a = LMVT_STRIP_LANES(texels, w);
}

LMVT_PIXEL_FUNCTION void strip_write_image(texture2d_out image, int x0, int y, float8 r, float8 g, float8 b,
                                           float8 a) {
    const int width = texture_width(image);
#ifdef LUMIVANT_TEXTURE_BUFFERS
    // A half-float texture rounds every texel it is written (write_image).
    if (x0 + 8 <= width && image.info.w != LMVT_FORMAT_HALF) {
        __global lmvt_four_texels* row = (__global lmvt_four_texels*)(image.texels + y * width + x0);
        row[0] = (float16)(r.s0, g.s0, b.s0, a.s0, r.s1, g.s1, b.s1, a.s1, r.s2, g.s2, b.s2, a.s2, r.s3, g.s3, b.s3,
                           a.s3);
        row[1] = (float16)(r.s4, g.s4, b.s4, a.s4, r.s5, g.s5, b.s5, a.s5, r.s6, g.s6, b.s6, a.s6, r.s7, g.s7, b.s7,
                           a.s7);
        return;
    }
#endif
    float result_r[8], result_g[8], result_b[8], result_a[8];
    vstore8(r, 0, result_r);
    vstore8(g, 0, result_g);
    vstore8(b, 0, result_b);
    vstore8(a, 0, result_a);
    for (int k = 0; k < 8; ++k)
        if (x0 + k < width)
            write_image(image, (int2)(x0 + k, y), (float4)(result_r[k], result_g[k], result_b[k], result_a[k]));
}

// The same mix without mask views and without either glow stored at full size: the image with
// halation (kernel_halation_layer's pixel) where halation is on, plus the bloom glow alone
// (kernel_glowBlender's pixel in its mask view) where bloom is on, both from the image's pixel and
// the effects' working textures. Each item composes a strip of LMVT_HALATION_BLOOM_STRIP pixels of
// one row with each channel of the strip in one float8: PoCL ran the per-pixel form one pixel at a
// time on four lanes, and this pass was a quarter of a whole export's processor time. The texel
// reads stay per pixel; the colour arithmetic, its powers above all, runs on all eight pixels at
// once, and the row of the footprints is the strip's own. kernel_halation_bloom_layers, bound by
// HalationBloomMixer on a grid of strips:
//   source, destination          the image (I) and the stage's destination (may be the source)
//   resampled .. defringe        kernel_halation_layer's working textures and values
//   blured .. saturation         kernel_glowBlender's working textures and values
//   overscan_mask                the gate mask of both (1 x 1: none)
//   halation_enabled, bloom_enabled   which effects are on (an effect that is off is not read)
__kernel void kernel_halation_bloom_layers(LMVT_TEXTURE2D_IN(source), LMVT_TEXTURE2D_OUT(destination),
                                           LMVT_TEXTURE2D_IN(resampled), LMVT_TEXTURE2D_IN(halation),
                                           LMVT_TEXTURE2D_IN(halation_mask), float halation_impact, float scattering,
                                           float scattering_amp, float defringe, LMVT_TEXTURE2D_IN(blured),
                                           LMVT_TEXTURE2D_IN(emission), float lights_mask_level, float bloom_impact,
                                           float saturation, LMVT_TEXTURE2D_IN(overscan_mask), uint halation_enabled,
                                           uint bloom_enabled) {
    LMVT_TEXTURES(source, destination, resampled, halation, halation_mask, blured, emission, overscan_mask);
    const int2 size = texture_dim(destination);
    const int x0 = (int)get_global_id(0) * LMVT_HALATION_BLOOM_STRIP;
    const int y = (int)get_global_id(1);
    if (x0 >= size.x || y >= size.y)
        return;
    const int8 columns = min(x0 + (int8)(0, 1, 2, 3, 4, 5, 6, 7), size.x - 1);
    float8 in_r, in_g, in_b, in_a;
    strip_read_image(source, size, x0, y, &in_r, &in_g, &in_b, &in_a);

    int8 below;
    float8 fx;
    int2 rows;
    float fy;

    // The gate mask, 1 where there is none (a product with 1 changes nothing).
    float8 gate_r = 1.0f, gate_g = 1.0f, gate_b = 1.0f;
    const int2 mask_size = texture_dim(overscan_mask);
    if (mask_size.x > 1 && mask_size.y > 1) {
        strip_footprint(columns, y, size, mask_size, &below, &fx, &rows, &fy);
        strip_bilinear_lanes(overscan_mask, below, fx, rows, fy, &gate_r, &gate_g, &gate_b);
    }

    float8 out_r = in_r, out_g = in_g, out_b = in_b;
    if (halation_enabled != 0) {
        // halation_layer_color without its mask mode, channel by channel (alpha is the image's).
        strip_footprint(columns, y, size, texture_dim(resampled), &below, &fx, &rows, &fy);
        float8 color_r, color_g, color_b, spread_r, spread_g, spread_b, mask_r, mask_g, mask_b;
        strip_bilinear_lanes(resampled, below, fx, rows, fy, &color_r, &color_g, &color_b);
        strip_bilinear_lanes(halation, below, fx, rows, fy, &spread_r, &spread_g, &spread_b);
        color_r = fmax(fmax(color_r, spread_r), in_r);
        color_g = fmax(fmax(color_g, spread_g), in_g);
        color_b = fmax(fmax(color_b, spread_b), in_b);
        strip_bilinear_lanes(halation_mask, below, fx, rows, fy, &mask_r, &mask_g, &mask_b);
        const float8 mask_luminance = LMVT_STRIP_LUMA(mask_r, mask_g, mask_b);

        float8 alpha_r = clamp(color_r - in_r, 0.0f, 1.0f);
        float8 alpha_g = clamp(color_g - in_g, 0.0f, 1.0f);
        float8 alpha_b = clamp(color_b - in_b, 0.0f, 1.0f);
        alpha_r = clamp(fmax(1.2f * alpha_r, alpha_g), 0.0f, 1.0f);
        alpha_g = fmin(0.892f * alpha_r, alpha_g);
        const float spread = (1.87f - scattering / 1.8f) / 1.2f;
        alpha_r = clamp(positive_pow(alpha_r, spread), 0.0f, 1.0f);
        alpha_g = clamp(positive_pow(alpha_g, spread), 0.0f, 1.0f);
        alpha_b = clamp(positive_pow(alpha_b, spread), 0.0f, 1.0f);

        float8 r = mix(in_r, in_r + alpha_r, mask_luminance);
        float8 g = mix(in_g, in_g + alpha_g, mask_luminance);
        float8 b = mix(in_b, in_b + alpha_b, mask_luminance);
        const float8 luminance = 0.631f * in_r + 0.1845f * in_g + 0.1845f * in_b;
        const float8 scattering_mask = mix(luminance, (float8)(0.0f), 1.0f - scattering);
        const float8 log2_r = lmvt_log2_positive(r);
        const float8 red_impact = positive_pow_of_log2(r, log2_r, 2.4f);
        const float8 scattered_r = mix(r, clamp(positive_pow_of_log2(r, log2_r, 0.20f * scattering_amp), 0.0f, 1.0f),
                                       scattering_mask);
        const float8 scattered_g = mix(g, clamp(positive_pow(g, 0.95f), 0.0f, 1.0f), scattering_mask);
        const float8 scattered_b = mix(b, clamp(positive_pow(b, 1.1f), 0.0f, 1.0f), scattering_mask);
        r = mix(r, scattered_r, red_impact);
        g = mix(g, scattered_g, red_impact);
        b = mix(b, scattered_b, red_impact);

        const float8 light_r = clamp(r - in_r, 0.0f, 1.0f) * gate_r;
        float8 light_g = clamp(g - in_g, 0.0f, 1.0f);
        light_g = mix(0.732f * fmin(clamp(r - in_r, 0.0f, 1.0f), light_g), light_g, clamp(r - in_r, 0.0f, 1.0f));
        light_g *= gate_g;
        const float8 light_b = clamp(b - in_b, 0.0f, 1.0f) * gate_b;

        r = in_r + light_r;
        g = in_g + light_g;
        b = mix(in_b + light_b, (float8)(0.0f), fmax(defringe, 0.0f) * light_r);
        out_r = mix(in_r, r, halation_impact);
        out_g = mix(in_g, g, halation_impact);
        out_b = mix(in_b, b, halation_impact);
    }
    if (bloom_enabled != 0) {
        // glow_blended_color in its mask view, added.
        strip_footprint(columns, y, size, texture_dim(blured), &below, &fx, &rows, &fy);
        float8 emission_r, emission_g, emission_b;
        strip_bilinear_lanes(emission, below, fx, rows, fy, &emission_r, &emission_g, &emission_b);
        const float8 mask_opacity = clamp(fmax(emission_r, emission_g), 0.0f, 1.0f);
        const float8 luma = LMVT_STRIP_LUMA(in_r, in_g, in_b);
        const float8 luma_mask =
            clamp(1.0f - mix((float8)(0.0f), sqrt(sqrt(fmax(luma, 0.0f))), lights_mask_level), 0.0f, 1.0f);
        const float8 held = mask_opacity * luma_mask;
        float8 glow_r, glow_g, glow_b;
        strip_bilinear_lanes(blured, below, fx, rows, fy, &glow_r, &glow_g, &glow_b);
        glow_r = fmax(glow_r * held, glow_r) * gate_r;
        glow_g = fmax(glow_g * held, glow_g) * gate_g;
        glow_b = fmax(glow_b * held, glow_b) * gate_b;
        float8 r = mix(in_r, fmax(in_r, in_r + glow_r), luma_mask);
        float8 g = mix(in_g, fmax(in_g, in_g + glow_g), luma_mask);
        float8 b = mix(in_b, fmax(in_b, in_b + glow_b), luma_mask);
        r = clamp(mix(in_r, r, bloom_impact) - in_r, 0.0f, 1.0f);
        g = clamp(mix(in_g, g, bloom_impact) - in_g, 0.0f, 1.0f);
        b = clamp(mix(in_b, b, bloom_impact) - in_b, 0.0f, 1.0f);
        const float8 gray = LMVT_STRIP_LUMA(r, g, b);
        out_r += mix(gray, r, saturation);
        out_g += mix(gray, g, saturation);
        out_b += mix(gray, b, saturation);
    }

    strip_write_image(destination, x0, y, out_r, out_g, out_b, in_a);
}

#undef LMVT_STRIP_LANES
#ifdef LUMIVANT_TEXTURE_BUFFERS
#undef LMVT_LANES_AT
#undef LMVT_WINDOW_CHANNEL
#endif
#undef LMVT_STRIP_LUMA

#endif
