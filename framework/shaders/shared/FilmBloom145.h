// Bloom: a soft glow around bright areas, stronger along bright edges. FilmBloomKernel and its
// emitter (FilmBloomEmitterKernel, FilmBloomInverseMask) run these at a working height of at most
// bloom_options.basic_size rows, except the glow blender, which composes at full size.
//
// Emitter (from bloom_options.bloom and falloff):
//   kernel_glowUpperThreshold (source, destination, upper, falloff)
//       upper: 0.5 + 0.5 (1 - (thresholds.upper_value - min) / (max - min)); falloff: map(falloff)
//   kernel_glowReveresedEdges (source, destination, is_inverse)
//   kernel_glowBrightness (blured, destination, level)         level: map(brightness_amplify) * 2.5
//   kernel_glowBlendInverseMask (blured, destination, inverse) inverse: the blurred inverted emission
// Bloom:
//   kernel_glowMaskBlender (blured, destination, mask)   the emission kept where the edges are
//   kernel_glowBlender:
//     blured              the widely blurred glow
//     destination         the stage's destination
//     source              the image (full size)
//     mask                the emission (of the glow's size)
//     mode                mask_view.mode: write only the glow that would be added
//     lights_mask_level   map(lights_mask_level): how much the glow spares bright pixels
//     impact              map(impact)
//     saturation          map(saturation) of the added glow
//     overscan_mask       the gate mask (1 x 1: none)
#ifndef LMVT_FILM_BLOOM_145_H
#define LMVT_FILM_BLOOM_145_H

__kernel void kernel_glowUpperThreshold(LMVT_TEXTURE2D_IN(source), LMVT_TEXTURE2D_OUT(destination), float upper,
                                        float falloff) {
    LMVT_TEXTURES(source, destination);
    const int2 gid = (int2)(get_global_id(0), get_global_id(1));
    const int2 size = texture_dim(destination);
    if (gid.x >= size.x || gid.y >= size.y)
        return;
    const float4 c = sampled_color(source, size, gid);
    const float a = rec601_luma(c.xyz) >= upper ? 1.0f : 0.0f;
    const float3 rgb = c.xyz * mix(clamp(4.0f * a, 0.0f, 1.0f), 1.0f, 1.0f - falloff);
    write_image(destination, gid, (float4)(rgb, c.w));
}

__kernel void kernel_glowReveresedEdges(LMVT_TEXTURE2D_IN(source), LMVT_TEXTURE2D_OUT(destination),
                                        uint is_inverse) {
    LMVT_TEXTURES(source, destination);
    const int2 gid = (int2)(get_global_id(0), get_global_id(1));
    const int2 size = texture_dim(destination);
    if (gid.x >= size.x || gid.y >= size.y)
        return;
    const float4 c = sampled_color(source, size, gid);
    write_image(destination, gid, is_inverse != 0 ? (float4)(1.0f - c.xyz, c.w) : c);
}

__kernel void kernel_glowBrightness(LMVT_TEXTURE2D_IN(blured), LMVT_TEXTURE2D_OUT(destination), float level) {
    LMVT_TEXTURES(blured, destination);
    const int2 gid = (int2)(get_global_id(0), get_global_id(1));
    const int2 size = texture_dim(destination);
    if (gid.x >= size.x || gid.y >= size.y)
        return;
    const float4 c = sampled_color(blured, size, gid);
    write_image(destination, gid, (float4)(c.xyz * exp2(level), c.w));
}

__kernel void kernel_glowBlendInverseMask(LMVT_TEXTURE2D_IN(blured), LMVT_TEXTURE2D_OUT(destination),
                                          LMVT_TEXTURE2D_IN(inverse)) {
    LMVT_TEXTURES(blured, destination, inverse);
    const int2 gid = (int2)(get_global_id(0), get_global_id(1));
    const int2 size = texture_dim(destination);
    if (gid.x >= size.x || gid.y >= size.y)
        return;
    const float4 c = sampled_color(blured, size, gid);
    const float4 v = sampled_color(inverse, size, gid);
    write_image(destination, gid, (float4)(c.xyz * rec601_luma(clamp(v.xyz, 0.0f, 1.0f)), c.w));
}

__kernel void kernel_glowMaskBlender(LMVT_TEXTURE2D_IN(blured), LMVT_TEXTURE2D_OUT(destination),
                                     LMVT_TEXTURE2D_IN(mask)) {
    LMVT_TEXTURES(blured, destination, mask);
    const int2 gid = (int2)(get_global_id(0), get_global_id(1));
    const int2 size = texture_dim(destination);
    if (gid.x >= size.x || gid.y >= size.y)
        return;
    const float4 b = sampled_color(blured, size, gid);
    const float4 m = sampled_color(mask, size, gid);
    write_image(destination, gid, (float4)(b.xyz * fmax(m.x, m.y), b.w));
}

// The pixel of kernel_glowBlender at gid of an image of `size` whose pixel there is `in`.
inline float4 glow_blended_color(float4 in, int2 gid, int2 size, texture2d_in blured, texture2d_in mask, uint mode,
                                 float lights_mask_level, float impact, float saturation,
                                 texture2d_in overscan_mask) {
    // The glow and the emission share one size: one bilinear footprint serves both.
    float4 b, m;
    const int2 working = texture_dim(blured);
    if (working.x == size.x && working.y == size.y) {
        b = read_texel(blured, gid);
        m = read_texel(mask, gid);
    } else {
        const float2 p = bilinear_point(gid, size, working);
        const int4 corners = bilinear_corners(p, working);
        b = bilinear_read(blured, corners, p);
        m = bilinear_read(mask, corners, p);
    }
    const float luma = rec601_luma(in.xyz);

    const float mask_opacity = clamp(fmax(m.x, m.y), 0.0f, 1.0f);
    // The fourth root; the luma of colours outside the gamut may be negative: it is taken of 0.
    const float luma_mask = clamp(1.0f - mix(0.0f, sqrt(sqrt(fmax(luma, 0.0f))), lights_mask_level), 0.0f, 1.0f);
    float4 glow = b * (mask_opacity * luma_mask);
    // The larger of the masked and the unmasked glow: the glow as blurred.
    glow = fmax(glow, b);
    const int2 mask_size = texture_dim(overscan_mask);
    if (mask_size.x > 1 && mask_size.y > 1)
        glow *= sampled_color(overscan_mask, size, gid);

    float4 result = in + glow;
    result = mix(in, fmax(in, result), luma_mask);
    result = mix(in, result, impact);
    result = clamp(result - in, 0.0f, 1.0f);
    const float gray = rec601_luma(result.xyz);
    result.xyz = mix((float3)(gray), result.xyz, saturation);
    if (mode == 0)
        result += in;
    result.w = in.w;
    return result;
}

__kernel void kernel_glowBlender(LMVT_TEXTURE2D_IN(blured), LMVT_TEXTURE2D_OUT(destination),
                                 LMVT_TEXTURE2D_IN(source), LMVT_TEXTURE2D_IN(mask), uint mode,
                                 float lights_mask_level, float impact, float saturation,
                                 LMVT_TEXTURE2D_IN(overscan_mask)) {
    LMVT_TEXTURES(blured, destination, source, mask, overscan_mask);
    const int2 gid = (int2)(get_global_id(0), get_global_id(1));
    const int2 size = texture_dim(destination);
    if (gid.x >= size.x || gid.y >= size.y)
        return;
    const float4 in = sampled_color(source, size, gid);
    write_image(destination, gid,
                glow_blended_color(in, gid, size, blured, mask, mode, lights_mask_level, impact, saturation,
                                   overscan_mask));
}

#endif
