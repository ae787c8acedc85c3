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

// The same mix without mask views and without either glow stored at full size: the image with
// halation (kernel_halation_layer's pixel) where halation is on, plus the bloom glow alone
// (kernel_glowBlender's pixel in its mask view) where bloom is on, both from the image's pixel and
// the effects' working textures. kernel_halation_bloom_layers, bound by HalationBloomMixer:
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
    const int2 gid = (int2)(get_global_id(0), get_global_id(1));
    const int2 size = texture_dim(destination);
    if (gid.x >= size.x || gid.y >= size.y)
        return;
    const float4 in = sampled_color(source, size, gid);
    float4 result = in;
    if (halation_enabled != 0)
        result = halation_layer_color(in, gid, size, resampled, halation, halation_mask, 0, halation_impact, scattering,
                                      scattering_amp, defringe, overscan_mask);
    if (bloom_enabled != 0)
        result += glow_blended_color(in, gid, size, blured, emission, 1, lights_mask_level, bloom_impact, saturation,
                                     overscan_mask);
    result.w = in.w;
    write_image(destination, gid, result);
}

#endif
