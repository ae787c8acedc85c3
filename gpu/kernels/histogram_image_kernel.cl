// Counting an image into per-work-group histograms in local memory: red, green, blue and luma.
#include "gpu/HistogramTypes.h"

#define kIMP_Y_YCbCr_factor ((float3)(0.299f, 0.587f, 0.114f))
#define kIMP_Y_YUV_factor ((float3)(0.2125f, 0.7154f, 0.0721f))
#define kIMP_Y_mean_factor ((float3)(0.3333f, 0.3333f, 0.3333f))

// Bin 0 holds values at or below 0, bin k values in ((k - 1) / 256, k / 256], bin 256 values
// above 1. Not-a-number counts in bin 0; the index never leaves 0..256.
inline int lmvt_histogram_bin(float v) {
    if ((as_uint(v) & 0x7fffffffu) > 0x7f800000u)
        return 0;
    return (int)ceil(clamp(v, 0.0f, 1.0f) * 256.0f);
}

__kernel void kernel_histogram_image(LMVT_TEXTURE2D_IN(image), int luma_type, __global uint* partial_histogram,
                                     int num_groups) {
    LMVT_TEXTURES(image);
    __local uint counters[LMVT_HISTOGRAM_ENTRIES];
    const int lx = get_local_size(0);
    const int items = lx * get_local_size(1);
    const int t = get_local_id(1) * lx + get_local_id(0);
    for (int e = t; e < LMVT_HISTOGRAM_ENTRIES; e += items)
        counters[e] = 0;
    barrier(CLK_LOCAL_MEM_FENCE);

    const int2 gid = (int2)(get_global_id(0), get_global_id(1));
    if (gid.x < texture_width(image) && gid.y < texture_height(image)) {
        const float4 c = read_texel(image, gid);
        float luma = 0.0f;
        if (luma_type == LUMIVANT_LUMA_TYPE_YCbCr)
            luma = dot(c.xyz, kIMP_Y_YCbCr_factor);
        else if (luma_type == LUMIVANT_LUMA_TYPE_YUV)
            luma = dot(c.xyz, kIMP_Y_YUV_factor);
        else if (luma_type == LUMIVANT_LUMA_TYPE_Mean)
            luma = dot(c.xyz, kIMP_Y_mean_factor);
        atomic_inc(&counters[lmvt_histogram_bin(c.x)]);
        atomic_inc(&counters[LMVT_HISTOGRAM_BINS + lmvt_histogram_bin(c.y)]);
        atomic_inc(&counters[2 * LMVT_HISTOGRAM_BINS + lmvt_histogram_bin(c.z)]);
        atomic_inc(&counters[3 * LMVT_HISTOGRAM_BINS + lmvt_histogram_bin(luma)]);
    }
    barrier(CLK_LOCAL_MEM_FENCE);

    const long slot = ((long)get_group_id(1) * get_num_groups(0) + get_group_id(0)) * LMVT_HISTOGRAM_ENTRIES;
    if (get_group_id(1) * get_num_groups(0) + get_group_id(0) >= (size_t)num_groups)
        return;
    for (int e = t; e < LMVT_HISTOGRAM_ENTRIES; e += items)
        partial_histogram[slot + e] = counters[e];
}
