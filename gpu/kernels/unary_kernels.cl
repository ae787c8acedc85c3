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

// One output element of a line convolution. `line` points at the first element of the line
// (row or column), `step` is the distance between its elements, n its length, p0 the first tap's
// position (p - size / 2). Interior elements take the fast path without edge handling.
inline float lmvt_convolve_line(__global const float* scl, long line, long step, int n, int p0,
                                __global const float* weights, int size, int address, long total) {
    float sum = 0.0f;
    if (p0 >= 0 && p0 + size <= n) {
        __global const float* tap = scl + line + (long)p0 * step;
        for (int j = 0; j < size; ++j)
            sum += weights[j] * tap[(long)j * step];
        return sum;
    }
    for (int j = 0; j < size; ++j) {
        const int q = lmvt_edge_position(p0 + j, n, address);
        if (q < 0 && address == LMVT_ADDRESS_BORDER)
            continue;
        // A tap whose element still lies outside the buffer contributes nothing.
        const long tap = line + (long)q * step;
        if (tap < 0 || tap >= total)
            continue;
        sum += weights[j] * scl[tap];
    }
    return sum;
}

__kernel void kernel_convolve_horizontal(__global const float* scl, __global float* tcl, int w, int h,
                                         __global const float* weights, int size, int address, int channel_index) {
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    if (x >= w || y >= h)
        return;
    const long index = (long)y * w + x;
    tcl[index] = size == 0 ? scl[index]
                           : lmvt_convolve_line(scl, (long)y * w, 1, w, x - size / 2, weights, size, address,
                                                (long)w * h);
}

__kernel void kernel_convolve_vertical(__global const float* scl, __global float* tcl, int w, int h,
                                       __global const float* weights, int size, int address, int channel_index) {
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    if (x >= w || y >= h)
        return;
    const long index = (long)y * w + x;
    tcl[index] = size == 0 ? scl[index]
                           : lmvt_convolve_line(scl, x, w, h, y - size / 2, weights, size, address, (long)w * h);
}
