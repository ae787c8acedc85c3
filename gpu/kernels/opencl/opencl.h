// OpenCL-specific reading and writing of images. Integer coordinates read through the nearest,
// clamp-to-edge sampler in pixel units; float coordinates through the normalised linear sampler
// with mirrored-repeat addressing.
#ifndef LUMIVANT_KERNELS_OPENCL_H
#define LUMIVANT_KERNELS_OPENCL_H

// Clamping lets filters ask for neighbours past an edge: x = -1 returns texel 0.
__constant sampler_t nearest_sampler = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_NEAREST;
// Mirrored repeat requires normalised coordinates. Texel i has its centre at (i + 0.5) / size, so
// 0.5 on a width of 4 mixes texels 1 and 2 equally.
__constant sampler_t linear_normalized_sampler =
    CLK_NORMALIZED_COORDS_TRUE | CLK_ADDRESS_MIRRORED_REPEAT | CLK_FILTER_LINEAR;

// The coordinate's type picks the overload and with it the sampler: changing int2 to float2 at a
// call also changes units and filtering.
#define LMVT_OVERLOAD __attribute__((overloadable))

LMVT_OVERLOAD float4 read_image(__read_only image1d_t image, int x) {
    return read_imagef(image, nearest_sampler, x);
}
LMVT_OVERLOAD float4 read_image(__read_only image2d_t image, int2 p) {
    return read_imagef(image, nearest_sampler, p);
}
// The fourth component of p is ignored.
LMVT_OVERLOAD float4 read_image(__read_only image3d_t image, int4 p) {
    return read_imagef(image, nearest_sampler, p);
}
LMVT_OVERLOAD float4 read_image(__read_only image1d_t image, float x) {
    return read_imagef(image, linear_normalized_sampler, x);
}
LMVT_OVERLOAD float4 read_image(__read_only image2d_t image, float2 p) {
    return read_imagef(image, linear_normalized_sampler, p);
}
LMVT_OVERLOAD float4 read_image(__read_only image3d_t image, float4 p) {
    return read_imagef(image, linear_normalized_sampler, p);
}

// Writes use no sampler, so nothing clamps x: the caller must keep it inside the image.
LMVT_OVERLOAD void write_image(__write_only image1d_t image, int x, float4 color) {
    write_imagef(image, x, color);
}
LMVT_OVERLOAD void write_image(__write_only image2d_t image, int2 p, float4 color) {
    write_imagef(image, p, color);
}

#endif
