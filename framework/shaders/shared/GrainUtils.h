// Helpers of the grain kernels that other film stages share: the Gaussian band weights of split
// toning and of the film compression's highlight roll-off.
#ifndef LMVT_GRAIN_UTILS_H
#define LMVT_GRAIN_UTILS_H

// A Gaussian bump of height 1 centred on mu with width point.
inline float get_split_opacity(float luma, float mu, float point) {
    const float d = (luma - mu) / point;
    return exp(-0.5f * d * d);
}

inline float get_split_compression(float luma, float mu, float point) { return get_split_opacity(luma, mu, point); }

#endif
