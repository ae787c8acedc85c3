// The histogram kernels' counter layout and luma weights, compiled by both the host (C++,
// namespace lumivant) and the OpenCL program. Each work group writes LMVT_HISTOGRAM_ENTRIES
// counters into its slot of the host's partial buffer: LMVT_HISTOGRAM_BINS per channel (red,
// green, blue, luma), bin 0 for values at or below 0 and 256 bins up to 1.
#ifndef LUMIVANT_GPU_HISTOGRAM_TYPES_H
#define LUMIVANT_GPU_HISTOGRAM_TYPES_H

#ifdef __cplusplus
namespace lumivant {
#endif

enum {
    LMVT_HISTOGRAM_BINS = 257,
    LMVT_HISTOGRAM_CHANNELS = 4,
    LMVT_HISTOGRAM_ENTRIES = LMVT_HISTOGRAM_CHANNELS * LMVT_HISTOGRAM_BINS,
};

typedef enum {
    LUMIVANT_LUMA_TYPE_YCbCr = 0,
    LUMIVANT_LUMA_TYPE_YUV = 1,
    LUMIVANT_LUMA_TYPE_Mean = 2,
} LUMIVANT_LumaType_t;

#ifdef __cplusplus
} // namespace lumivant
#endif

#endif
