// Halation: the red and green glow bright light spreads around itself through the film base.
// HalationKernel runs these at a working height of at most halation_options.basic_size rows,
// except the layer, which composes the glow over the full-size image.
//
// kernel_halation_mask (source, destination, low, high) and kernel_halation_contrast (same):
//   low, high   map(exposure.low), map(exposure.high)
// kernel_halation_layer:
//   source, destination   the image (full size) and the stage's destination
//   resampled             the softened working copy of the image
//   halation              the spread highlights, blurred
//   halation_mask         the dilated, blurred highlight mask (the three of one size)
//   mask_mode             mask_view.mode: write only the light that would be added
//   impact                map(opacity)
//   threshold, low, high  map(exposure.threshold), map(exposure.low), map(exposure.high) (not read)
//   scattering            map(global_diffusion)
//   scattering_amp        1 / (map(power) - power.out_lo + 1)
//   defringe              map(blue_compensation)
//   power                 map(power) (not read)
//   overscan_mask         the gate mask (1 x 1: none)
#ifndef LMVT_FILM_HALATION_H
#define LMVT_FILM_HALATION_H

__kernel void kernel_halation_mask(LMVT_TEXTURE2D_IN(source), LMVT_TEXTURE2D_OUT(destination), float low,
                                   float high) {
    LMVT_TEXTURES(source, destination);
    const int2 gid = (int2)(get_global_id(0), get_global_id(1));
    const int2 size = texture_dim(destination);
    if (gid.x >= size.x || gid.y >= size.y)
        return;
    const float4 c = sampled_color(source, size, gid);
    float4 result = 1.0f - smoothstep(clamp(low, 0.0f, 1.0f), clamp(high, 0.0f, 1.0f), c);
    result.w = c.w;
    write_image(destination, gid, result);
}

__kernel void kernel_halation_contrast(LMVT_TEXTURE2D_IN(source), LMVT_TEXTURE2D_OUT(destination), float low,
                                       float high) {
    LMVT_TEXTURES(source, destination);
    const int2 gid = (int2)(get_global_id(0), get_global_id(1));
    const int2 size = texture_dim(destination);
    if (gid.x >= size.x || gid.y >= size.y)
        return;
    const float4 c = sampled_color(source, size, gid);
    float4 result = smoothstep(low, 1.0f, c);
    result.w = c.w;
    write_image(destination, gid, result);
}

// The pixel of kernel_halation_layer at gid of an image of `size` whose pixel there is `in`.
inline float4 halation_layer_color(float4 in, int2 gid, int2 size, texture2d_in resampled, texture2d_in halation,
                                   texture2d_in halation_mask, uint mask_mode, float impact, float scattering,
                                   float scattering_amp, float defringe, texture2d_in overscan_mask) {
    // The three working textures share one size: one bilinear footprint serves them all.
    float4 ir, h, hm;
    const int2 working = texture_dim(resampled);
    if (working.x == size.x && working.y == size.y) {
        ir = read_texel(resampled, gid);
        h = read_texel(halation, gid);
        hm = read_texel(halation_mask, gid);
    } else {
        const float2 p = bilinear_point(gid, size, working);
        const int4 corners = bilinear_corners(p, working);
        ir = bilinear_read(resampled, corners, p);
        h = bilinear_read(halation, corners, p);
        hm = bilinear_read(halation_mask, corners, p);
    }
    const float mask_luminance = rec601_luma(hm.xyz);

    const float4 color = fmax(fmax(ir, h), in);
    float4 alpha = clamp(color - in, 0.0f, 1.0f);
    alpha.x = clamp(fmax(1.2f * alpha.x, alpha.y), 0.0f, 1.0f);
    alpha.y = fmin(0.892f * alpha.x, alpha.y);
    alpha = clamp(positive_pow(alpha, (1.87f - scattering / 1.8f) / 1.2f), 0.0f, 1.0f);

    float4 result = mix(in, in + alpha, mask_luminance);
    const float luminance = dot(in.xyz, (float3)(0.631f, 0.1845f, 0.1845f));
    const float scattering_mask = mix(luminance, 0.0f, 1.0f - scattering);
    const float4 tmp = result;
    // red^2.4, red^(0.2 scattering_amp), green^0.95 and blue^1.1 in one call; powers of negative
    // channels (colours outside the gamut) are taken of 0.
    const float4 powers = positive_pow((float4)(result.x, result.x, result.y, result.z),
                                       (float4)(2.4f, 0.20f * scattering_amp, 0.95f, 1.1f));
    const float red_impact = powers.x;
    result.x = mix(result.x, clamp(powers.y, 0.0f, 1.0f), scattering_mask);
    result.y = mix(result.y, clamp(powers.z, 0.0f, 1.0f), scattering_mask);
    result.z = mix(result.z, clamp(powers.w, 0.0f, 1.0f), scattering_mask);
    result = mix(tmp, result, red_impact);

    float4 light = clamp(result - in, 0.0f, 1.0f);
    light.y = mix(0.732f * fmin(light.x, light.y), light.y, light.x);
    const int2 mask_size = texture_dim(overscan_mask);
    if (mask_size.x > 1 && mask_size.y > 1)
        light *= sampled_color(overscan_mask, size, gid);

    result = in + light;
    if (defringe > 0.0f)
        result.z = mix(result.z, 0.0f, defringe * light.x);
    result = mix(in, result, impact);
    if (mask_mode != 0)
        result = clamp(result - in, 0.0f, 1.0f);
    result.w = in.w;
    return result;
}

__kernel void kernel_halation_layer(LMVT_TEXTURE2D_IN(source), LMVT_TEXTURE2D_OUT(destination),
                                    LMVT_TEXTURE2D_IN(resampled), LMVT_TEXTURE2D_IN(halation),
                                    LMVT_TEXTURE2D_IN(halation_mask), uint mask_mode, float impact, float threshold,
                                    float low, float high, float scattering, float scattering_amp, float defringe,
                                    float power, LMVT_TEXTURE2D_IN(overscan_mask)) {
    LMVT_TEXTURES(source, destination, resampled, halation, halation_mask, overscan_mask);
    const int2 gid = (int2)(get_global_id(0), get_global_id(1));
    const int2 size = texture_dim(destination);
    if (gid.x >= size.x || gid.y >= size.y)
        return;
    const float4 in = sampled_color(source, size, gid);
    write_image(destination, gid,
                halation_layer_color(in, gid, size, resampled, halation, halation_mask, mask_mode, impact, scattering,
                                     scattering_amp, defringe, overscan_mask));
}

#endif
