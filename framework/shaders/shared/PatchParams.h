// The record of one film-damage patch, compiled by the host (overscan/, namespace lumivant) and the
// OpenCL program; the host copies it byte for byte into a device buffer, 88 bytes. Only 4-byte
// members: a float2 would be 8-byte aligned on the device.
#ifndef LMVT_PATCH_PARAMS_H
#define LMVT_PATCH_PARAMS_H

#ifdef __cplusplus
namespace lumivant {
#endif

typedef struct {
    float position[2];     // the patch's centre in fractions of the output, y downwards
    float scale[2];        // magnification in x and y (1: native pixels); 0 or less: no patch
    float viewport_scale;  // the search box around the patch, relative to its image size
    float angle;           // radians
    float warp[9];         // WarpKernel::coefficients, read column by column as kernel_warp reads it
    float opacity;
    float chromaticity;    // 0: the patch's own colours; 1: the full tint
    unsigned int flip_vertical;
    unsigned int flip_horizontal;
    unsigned int inverse;  // darkens instead of brightening
    unsigned int overlay;  // written 0
    unsigned int mask_mode; // written 0, not read
} patch_params_t;

#ifdef __cplusplus
static_assert(sizeof(patch_params_t) == 88, "the device reads 88 bytes");
} // namespace lumivant
#endif

#endif
