// Summing of the per-work-group partial histograms (4 channels x 257 bins each).
#ifndef LMVT_HISTOGRAM_KERNEL_CL
#define LMVT_HISTOGRAM_KERNEL_CL

#include "gpu/HistogramTypes.h"

// Each work item sums every global-size-th entry over all groups, so every one of the 1,028
// entries is written whatever the launch's local size.
__kernel void kernel_sum_partial_histogram_image(__global const uint* partial_histogram, int num_groups,
                                                 __global uint* histogram) {
    const int stride = get_global_size(0);
    for (int e = get_global_id(0); e < LMVT_HISTOGRAM_ENTRIES; e += stride) {
        uint sum = 0;
        for (int k = 0; k < num_groups; ++k)
            sum += partial_histogram[(long)k * LMVT_HISTOGRAM_ENTRIES + e];
        histogram[e] = sum;
    }
}

#endif
