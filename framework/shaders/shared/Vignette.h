// The lens vignette: the image darkened (or brightened) towards its edges along an ellipse, measured
// in the coordinates of the whole frame so that a view-port render shows the same vignette as the
// same crop of a whole-frame render.
// kernel_vignette, bound by VignetteKernel from State.vignette_options:
//   source, destination  the chain's textures
//   center_point         (position.coord + 1) / 2: the centre in whole-frame fractions
//   start_point          gradient.size mapped minus gradient.feather mapped (0.0001 when that is 0)
//   end_point            gradient.size mapped plus gradient.feather mapped (0.001 when that is 0)
//   exposure_gain        2 to the power exposure.value (the stops at the edge; -3 in the preview),
//                        taken on the host: per item it costs PoCL as much as the rest
//   ratio                (ratio mapped - 0.5) * 2: -1 twice as wide as tall, +1 twice as tall as wide
//   opacity              opacity mapped (1 in the preview)
//   gate_height, gate_offset_y, gate_border_y  the film gate's rows inside the whole frame (0: none)
//   gate_left, gate_right                      the gate's columns (not used here)
//   roi_min, roi_max     the region of the whole frame the image shows (Kernel::set_viewport);
//                        a region outside [0, 1], without area or not a number stands for the
//                        whole frame
#ifndef LMVT_VIGNETTE_H
#define LMVT_VIGNETTE_H

__kernel void kernel_vignette(LMVT_TEXTURE2D_IN(source), LMVT_TEXTURE2D_OUT(destination), float2 center_point,
                              float start_point, float end_point, float exposure_gain, float ratio, float opacity,
                              int gate_height, int gate_offset_y, int gate_border_y, int gate_left, int gate_right,
                              float2 roi_min, float2 roi_max) {
    LMVT_TEXTURES(source, destination);
    const Texel2d texel = make_texel2d(destination);
    if (get_texel_boundary(texel))
        return;
    (void)gate_left;
    (void)gate_right;
    const float4 color = sampled_color(source, texel.size, texel.gid);

    // Written so that a region holding a value that is not a number is invalid too.
    float2 roi_size = roi_max - roi_min;
    if (!(roi_size.x > 0.0f && roi_size.y > 0.0f && roi_min.x >= 0.0f && roi_min.y >= 0.0f && roi_max.x <= 1.0f &&
          roi_max.y <= 1.0f)) {
        roi_min = (float2)(0.0f);
        roi_size = (float2)(1.0f);
    }
    const float eps = 1e-8f;
    const float roi_w = fmax(roi_size.x, eps);
    const float roi_h = fmax(roi_size.y, eps);
    const float w = (float)texel.size.x;
    const float h = (float)texel.size.y;

    const float2 p = convert_float2(texel.gid) + 0.5f;
    const float2 uv = roi_min + p / (float2)(w, h) * roi_size;

    // Distances in whole-frame pixels (in units of the frame's height), stretched by the ratio.
    const float2 circle = (float2)((roi_h * w) / fmax(roi_w * h, eps), 1.0f);
    const float2 ellipse = ratio < 0.0f ? (float2)(1.0f, 1.0f - ratio) : (float2)(1.0f + ratio, 1.0f);
    const float2 scale = circle * ellipse;
    const float2 coords = uv * scale;
    float2 centre = center_point * scale;

    // Inside a film gate the centre moves by the gate's height above and below its rows.
    const float full_height = h / roi_h;
    const float full_y = p.y / fmax(roi_h, eps) + roi_min.y * full_height;
    const float shift = (float)(gate_height + gate_border_y) / fmax(full_height, eps) * scale.y;
    if (full_y < (float)gate_offset_y)
        centre.y -= shift;
    else if (full_y >= (float)(gate_height + gate_offset_y))
        centre.y += shift;

    const float t = smoothstep(start_point, end_point, distance(coords, centre));
    const float3 rgb = mix(color.xyz, color.xyz * exposure_gain, t);
    write_image(destination, texel.gid, blend(color, (float4)(rgb, color.w), LMVT_Normal, opacity));
}

#endif
