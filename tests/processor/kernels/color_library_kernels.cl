// Runs the film kernels' colour library on a buffer of colours; embedded in the test executable.
#include "gpu/kernels/lib.h"
#include "framework/shaders/shared/KernelUtils.h"
#include "framework/shaders/shared/ColorUtils.h"
#include "framework/shaders/shared/spaces/LinearRgb.h"
#include "framework/shaders/shared/spaces/ACEScct.h"

__kernel void kernel_test_color_library(__global const float4* in, __global float4* out, int function, int count) {
    const int i = get_global_id(0);
    if (i >= count)
        return;
    const float4 c = in[i];
    float4 r = (float4)(0.0f);
    switch (function) {
    case 0: r.xyz = IMPrgb2lab(c.xyz); break;
    case 1: r.xyz = IMPlab2rgb(c.xyz); break;
    case 2: r.xyz = IMPLab_2_Lch(c.xyz); break;
    case 3: r.xyz = IMPLch_2_Lab(c.xyz); break;
    case 4: r.xyz = IMPrgb2hsv(c.xyz); break;
    case 5: r.xyz = IMPhsv2rgb(c.xyz); break;
    case 6: r.xyz = IMPyuv_n2rgb(IMPrgb2yuv_n(c.xyz)); break;
    case 7: r.xyz = IMPyuv2rgb(IMPrgb2yuv(c.xyz)); break;
    case 8: r.xyz = rec709_linear_to_rec709_gamma22(rec709_gamma22_to_rec709_linear(c.xyz)); break;
    case 9: r.xyz = rec2020_linear_to_rec2020_gamma22(rec2020_gamma22_to_rec2020_linear(c.xyz)); break;
    case 10: r = (float4)(acescct_to_acescg_c(c.x), acescg_to_acescct_c(c.y), 0.0f, 0.0f); break;
    case 11: r = acescct_to_aces_ap0(aces_ap0_to_acescct(c)); break;
    case 12: r = acescct_to_linear_rgb(linear_rgb_to_acescct(c)); break;
    case 13: r.xyz = IMPrgb2srgb(IMPsrgb2rgb(c.xyz)); break;
    case 14: r = aces_ap0_to_acescct(c); break;
    case 15: r = xyzw_to_rgb(rgb_to_xyzw(c)); break;
    case 16: r.x = lum(c.xyz); r.y = max_component(c.xyz); break;
    case 17: r.xyz = IMPrgb2yuv_n(c.xyz); break;
    case 18: r.xyz = IMPrgb2yuv(c.xyz); break;
    case 19: r.xyz = rec709_linear_to_rec709_gamma22(c.xyz); break;
    case 20: r.xyz = rec2020_linear_to_rec2020_gamma22(c.xyz); break;
    case 21: r.xyz = IMPsrgb2rgb(c.xyz); break;
    case 22: r = rgb_to_xyzw(c); break;
    case 23: r.xyz = xyzw_to_acescg(aces_ap0_to_xyzw(c.xyz)); break;
    case 24: r.xyz = acescg_to_xyzw(c.xyz); break;
    case 25: r.xyz = IMPrgb_2_XYZ(c.xyz); break;
    case 26: r.xyz = IMPLch_2_Lab(c.xyz); break;
    case 27: r.xyz = positive_pow(c.xyz, c.w); break;
    }
    out[i] = r;
}

// The pixel-form neighbourhood row of each texel: left, centre and right red values.
__kernel void kernel_test_line_colors(LMVT_TEXTURE2D_IN(image), __global float4* out, int radius) {
    LMVT_TEXTURES(image);
    const int2 gid = (int2)(get_global_id(0), get_global_id(1));
    const int w = texture_width(image);
    if (gid.x >= w || gid.y >= texture_height(image))
        return;
    const LMVT_LineColors line = make_LineColors(image, gid, 0, radius);
    out[gid.y * w + gid.x] = (float4)(line.left.x, line.center.x, line.right.x, 0.0f);
}
