// Fades the film treatment: the processed image mixed over the unprocessed one by the opacity.
// kernel_lumivant_output_blend, bound by OutputBlendKernel:
//   inTexture, outTexture  the chain's textures (the film-processed image in)
//   source                 the image that entered the film filter (Post::set_original)
//   opacity                State.output.opacity.map_value()
#ifndef LMVT_OUTPUT_BLEND_H
#define LMVT_OUTPUT_BLEND_H

// The processed pixel over the unprocessed one by the opacity, with the unprocessed pixel's alpha
// (also the last step of a fused run that takes the blend, PointwiseRun.h).
inline float4 output_blend_pixel(float4 processed, float4 original, float opacity) {
    return (float4)(mix(original.xyz, processed.xyz, opacity), original.w);
}

__kernel void kernel_lumivant_output_blend(LMVT_TEXTURE2D_IN(inTexture), LMVT_TEXTURE2D_OUT(outTexture),
                                           LMVT_TEXTURE2D_IN(source), float opacity) {
    LMVT_TEXTURES(inTexture, outTexture, source);
    const int2 gid = (int2)(get_global_id(0), get_global_id(1));
    const int2 size = texture_dim(outTexture);
    if (gid.x >= size.x || gid.y >= size.y)
        return;
    const float4 processed = sampled_color(inTexture, size, gid);
    const float4 original = sampled_color(source, size, gid);
    write_image(outTexture, gid, output_blend_pixel(processed, original, opacity));
}

#endif
