// Kernels the GPU benchmarks launch; embedded in the benchmark as a named source.
#include "gpu/kernels/lib.h"

// A pointwise pass: one read and one write of every texel.
__kernel void kernel_bench_pointwise(LMVT_TEXTURE2D_IN(source), LMVT_TEXTURE2D_OUT(destination), float gain,
                                     float offset) {
    LMVT_TEXTURES(source, destination);
    Texel2d t = make_texel2d(destination);
    if (get_texel_boundary(t)) {
        return;
    }
    write_image(destination, t.gid, read_image(source, t.gid) * gain + offset);
}
