// Chromatic aberration reduction: coloured fringes along edges beside highlights are found on a
// reduced copy of the image, and at full size their chroma (CIE L*a*b* a and b) is replaced by a
// local average while their lightness stays.
// kernel_saturation_lab, bound by SaturationAverage before each pass: source (RGB), destination
// (its L*a*b*, alpha kept).
// kernel_saturation_average, bound by SaturationAverage (MorphKernel): source (the pass's input in
// L*a*b*), destination (RGB), size (the host class's size), step ((1, 0) for the row pass, (0, 1)
// for the column pass).
// kernel_ca_reduction_overlay, bound by CAReductionKernel at the working size:
//   source         the reduced image
//   destination    the fringe mask, written over the edges it reads as ca_path
//   ca_path        the edges of the reduced image (EdgesDetector)
//   ca_highlights  the reduced image blurred in log-linear space (bright pixels dominate)
//   ca_reduction   State.input.ca_reduction.amount mapped
//   ca_details     State.input.ca_reduction.details mapped, times 0.25
// kernel_ca_reduction, bound by CAReductionKernel at full size:
//   source, destination  the chain's textures
//   ca_path              the widened fringe mask (working size)
//   average_text         the reduced image with its chroma averaged (working size)
#ifndef LMVT_CAREDUCTION_CL
#define LMVT_CAREDUCTION_CL

#include "framework/shaders/shared/ColorUtils.h"

__kernel void kernel_saturation_lab(LMVT_TEXTURE2D_IN(source), LMVT_TEXTURE2D_OUT(destination)) {
    LMVT_TEXTURES(source, destination);
    const int2 gid = (int2)(get_global_id(0), get_global_id(1));
    const int2 size = texture_dim(destination);
    if (gid.x >= size.x || gid.y >= size.y)
        return;
    const float4 c = read_texel(source, gid);
    write_image(destination, gid, (float4)(IMPrgb2lab(c.xyz), c.w));
}

__kernel void kernel_saturation_average(LMVT_TEXTURE2D_IN(source), LMVT_TEXTURE2D_OUT(destination), int size,
                                        int2 step) {
    LMVT_TEXTURES(source, destination);
    const int2 gid = (int2)(get_global_id(0), get_global_id(1));
    const int2 dsize = texture_dim(destination);
    if (gid.x >= dsize.x || gid.y >= dsize.y)
        return;
    const int2 p = lmvt_morph_source_pixel(gid, dsize, texture_dim(source));
    float2 ab = (float2)(0.0f);
    for (int j = -size; j <= size; ++j)
        ab += read_image(source, p + j * step).yz;
    ab /= (float)(2 * size + 1);
    const float4 lab = read_image(source, p);
    write_image(destination, gid, (float4)(IMPlab2rgb((float3)(lab.x, ab)), lab.w));
}

// The colour turned red and pulled towards its grey by a quarter turn of hue or more: only reds keep
// their saturation. With mask_only the colour is black.
inline float4 ca_reduction_color(float4 c, bool mask_only) {
    const float3 in = mask_only ? (float3)(0.0f) : c.xyz;
    float3 hsv = IMPrgb2hsv(in);
    const float lx = clamp(4.0f * hsv.x, 0.0f, 1.0f);
    hsv.x = 0.0f;
    const float grey = dot(in, kIMP_Y_YCbCr_factor);
    return (float4)(mix(IMPhsv2rgb(hsv), (float3)(grey), lx), c.w);
}

// How strongly a pixel on the path is reduced: less for hues towards the end of the circle.
inline float ca_reduction_impact(float4 c, float4 path, float amount) {
    const float hue = IMPrgb2hsv(c.xyz).x;
    const float p = max_component(path.xyz);
    return p * clamp(2.0f * amount * clamp(1.0f - 0.7f * hue * hue * hue, 0.0f, 1.0f), 0.0f, 1.0f);
}

__kernel void kernel_ca_reduction_overlay(LMVT_TEXTURE2D_IN(source), LMVT_TEXTURE2D_OUT(destination),
                                          LMVT_TEXTURE2D_IN(ca_path), LMVT_TEXTURE2D_IN(ca_highlights),
                                          float ca_reduction, float ca_details) {
    LMVT_TEXTURES(source, destination, ca_path, ca_highlights);
    const Texel2d texel = make_texel2d(destination);
    if (get_texel_boundary(texel))
        return;
    const float4 s = sampled_color(source, texel.size, texel.gid);
    const float4 e = sampled_color(ca_path, texel.size, texel.gid);
    const float4 h = sampled_color(ca_highlights, texel.size, texel.gid);
    const float luma = lum(h.xyz);
    const float edges = e.x + e.y + e.z;
    // Near highlights, but not inside them.
    const float t = smoothstep(0.5f, 1.0f, luma);
    const float ti = mix(0.0f, 1.0f - (t - smoothstep(0.0f, 0.2f, 1.0f - luma)), t);
    const float v = mix(0.0f, smoothstep(0.2f, 1.0f, edges), ti);
    const float4 path = (float4)(v, v, v, e.w);
    const float k = ca_reduction_impact(s, path, ca_reduction);
    const float4 d = mix(s, ca_reduction_color(s, false), k);
    const float3 fringe = smoothstep(0.0f, 1.0f, (s.xyz - d.xyz) * ca_details * 8.0f);
    write_image(destination, texel.gid, (float4)(fringe, s.w));
}

__kernel void kernel_ca_reduction(LMVT_TEXTURE2D_IN(source), LMVT_TEXTURE2D_OUT(destination),
                                  LMVT_TEXTURE2D_IN(ca_path), LMVT_TEXTURE2D_IN(average_text)) {
    LMVT_TEXTURES(source, destination, ca_path, average_text);
    const Texel2d texel = make_texel2d(destination);
    if (get_texel_boundary(texel))
        return;
    const float4 s = sampled_color(source, texel.size, texel.gid);
    // The mask and the average share the working size: one bilinear footprint serves both.
    const int2 working = texture_dim(ca_path);
    const bool same_size = working.x == texel.size.x && working.y == texel.size.y;
    const float2 p = bilinear_point(texel.gid, texel.size, working);
    const int4 corners = bilinear_corners(p, working);
    const float4 m = same_size ? read_texel(ca_path, texel.gid) : bilinear_read(ca_path, corners, p);
    const float w = smoothstep(0.5f, 1.0f, dot(m.xyz, (float3)(1.1f, 0.8f, 1.1f)));
    // Off the fringes the L*a*b* round trip would give the colour back clamped to [0, 1]: that,
    // without the round trip's conversions (most of an image).
    if (w <= 0.0f) {
        write_image(destination, texel.gid, (float4)(clamp(s.xyz, 0.0f, 1.0f), s.w));
        return;
    }
    const float4 a = same_size ? read_texel(average_text, texel.gid) : bilinear_read(average_text, corners, p);
    float3 lab = IMPrgb2lab(s.xyz);
    lab.yz = mix(lab.yz, IMPrgb2lab(a.xyz).yz, w);
    write_image(destination, texel.gid, (float4)(IMPlab2rgb(lab), s.w));
}

#endif
