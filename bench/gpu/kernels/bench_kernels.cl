// Kernels the GPU benchmarks launch; embedded in the benchmark as a named source.
#include "gpu/kernels/lib.h"

// A pointwise pass: one read and one write of every texel.
__kernel void kernel_bench_pointwise(__read_only image2d_t source, __write_only image2d_t destination, float gain,
                                     float offset) {
    Texel2d t = make_texel2d(destination);
    if (get_texel_boundary(t)) {
        return;
    }
    write_image(destination, t.gid, read_image(source, t.gid) * gain + offset);
}
