// The layout flags of interleaved host pixels, compiled by both the host (C++, namespace lumivant)
// and the transfer kernels (gpu/kernels/interleaved_transfer_kernels.cl). Passed as a 32-bit int.
#ifndef LUMIVANT_GPU_INTERLEAVED_LAYOUT_H
#define LUMIVANT_GPU_INTERLEAVED_LAYOUT_H

#ifdef __cplusplus
namespace lumivant {
#endif

typedef enum {
    LMVT_INTERLEAVED_16BIT = 1,     // 16-bit components; else 8-bit
    LMVT_INTERLEAVED_ALPHA = 2,     // four channels, alpha last; else three
    LMVT_INTERLEAVED_RED_FIRST = 4, // red first; else blue first (OpenCV's order)
} LMVT_InterleavedLayout;

#ifdef __cplusplus
} // namespace lumivant
#endif

#endif
