// Sliding-window box blur of a row-major float channel (no host class). The first and last
// elements of a line repeat beyond its ends; 2r + 1 must not exceed the line length.

__kernel void box_blur_horizontal_kernel(__global const float* scl, __global float* tcl, int w, int h, int r) {
    const int y = get_global_id(1);
    if (y >= h || get_global_id(0) != 0)
        return;
    __global const float* in = scl + (long)y * w;
    __global float* out = tcl + (long)y * w;
    const float scale = 1.0f / (float)(2 * r + 1);
    const float first = in[0];
    const float last = in[w - 1];
    float sum = (float)(r + 1) * first;
    for (int j = 0; j < r; ++j)
        sum += in[j];
    int ti = 0;
    for (int j = 0; j <= r; ++j, ++ti) {
        sum += in[ti + r] - first;
        out[ti] = sum * scale;
    }
    for (int j = r + 1; j < w - r; ++j, ++ti) {
        sum += in[ti + r] - in[ti - r - 1];
        out[ti] = sum * scale;
    }
    for (int j = w - r; j < w; ++j, ++ti) {
        sum += last - in[ti - r - 1];
        out[ti] = sum * scale;
    }
}

__kernel void box_blur_vertical_kernel(__global const float* scl, __global float* tcl, int w, int h, int r) {
    const int x = get_global_id(0);
    if (x >= w || get_global_id(1) != 0)
        return;
    __global const float* in = scl + x;
    __global float* out = tcl + x;
    const float scale = 1.0f / (float)(2 * r + 1);
    const float first = in[0];
    const float last = in[(long)(h - 1) * w];
    float sum = (float)(r + 1) * first;
    for (int j = 0; j < r; ++j)
        sum += in[(long)j * w];
    int ti = 0;
    for (int j = 0; j <= r; ++j, ++ti) {
        sum += in[(long)(ti + r) * w] - first;
        out[(long)ti * w] = sum * scale;
    }
    for (int j = r + 1; j < h - r; ++j, ++ti) {
        sum += in[(long)(ti + r) * w] - in[(long)(ti - r - 1) * w];
        out[(long)ti * w] = sum * scale;
    }
    for (int j = h - r; j < h; ++j, ++ti) {
        sum += last - in[(long)(ti - r - 1) * w];
        out[(long)ti * w] = sum * scale;
    }
}
