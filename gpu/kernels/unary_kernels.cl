// Separable convolution of row-major float channels, one pass per direction.
// Position p of a line of n elements after edge handling, or -1 when the tap contributes nothing.
inline int lmvt_edge_position(int p, int n, int address) {
    if (p >= 0 && p < n)
        return p;
    switch (address) {
    case LMVT_ADDRESS_CLAMP: return p < 0 ? 0 : n - 1;
    case LMVT_ADDRESS_BORDER: return -1;
    case LMVT_ADDRESS_WRAP: return p < 0 ? -p : 2 * n - 1 - p;
    default: return p;
    }
}

inline void lmvt_convolve(__global const float* scl, __global float* tcl, int w, int h,
                          __global const float* weights, int size, int address, int horizontal) {
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    if (x >= w || y >= h)
        return;
    const long index = (long)y * w + x;
    if (size == 0) {
        tcl[index] = scl[index];
        return;
    }
    const int half_size = size / 2;
    const long total = (long)w * h;
    float sum = 0.0f;
    for (int j = 0; j < size; ++j) {
        const int p = (horizontal ? x : y) + j - half_size;
        const int q = lmvt_edge_position(p, horizontal ? w : h, address);
        if (q < 0 && address == LMVT_ADDRESS_BORDER)
            continue;
        // A tap whose element still lies outside the buffer contributes nothing.
        const long tap = horizontal ? (long)y * w + q : (long)q * w + x;
        if (tap < 0 || tap >= total)
            continue;
        sum += weights[j] * scl[tap];
    }
    tcl[index] = sum;
}

__kernel void kernel_convolve_horizontal(__global const float* scl, __global float* tcl, int w, int h,
                                         __global const float* weights, int size, int address, int channel_index) {
    lmvt_convolve(scl, tcl, w, h, weights, size, address, 1);
}

__kernel void kernel_convolve_vertical(__global const float* scl, __global float* tcl, int w, int h,
                                       __global const float* weights, int size, int address, int channel_index) {
    lmvt_convolve(scl, tcl, w, h, weights, size, address, 0);
}
