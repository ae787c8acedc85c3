// A run of pure colour stages baked into a cube: kernel_film_pointwise_cube evaluates the run's
// stages, through the same pixel functions as kernel_film_pointwise_run (PointwiseRun.h), at the
// n x n x n grid points of the cube's domain (red along the width) at alpha 1, which the run then
// reads instead of the stages for opaque pixels (the cube keeps the alpha the stages give). Bound by PointwiseCubeKernel:
//   cubeTexture  the n x n x n float RGBA cube written
//   cube_domain  (low, scale, power, 0): grid point k of n stands for the channel value
//                low + (k / (n - 1))^power / scale
//   then every stage slot as in kernel_film_pointwise_run (only stages of pure colour run).
// One item takes a strip of LMVT_POINTWISE_RUN_STRIP grid points along red.
#ifndef LMVT_POINTWISE_CUBE_H
#define LMVT_POINTWISE_CUBE_H

#include "framework/shaders/shared/PointwiseRun.h"

#define LMVT_CUBE_STAGE(slot, runs)                                                                                    \
    if (runs != 0)                                                                                                     \
        for (int i = 0; i < n; ++i)

__kernel void kernel_film_pointwise_cube(LMVT_TEXTURE3D_OUT(cubeTexture), float4 cube_domain,
                                         LMVT_POINTWISE_RUN_PARAMETERS) {
    LMVT_TEXTURES(cubeTexture);
    LMVT_POINTWISE_RUN_TEXTURES;
    const int side = texture_width(cubeTexture);
    const int x0 = (int)get_global_id(0) * LMVT_POINTWISE_RUN_STRIP;
    const int y = (int)get_global_id(1);
    const int z = (int)get_global_id(2);
    if (x0 >= side || y >= side || z >= side)
        return;
    // The colour head's position arguments: never evaluated here (it is not pure colour).
    const int2 size = (int2)(side, side);
    const int n = min(LMVT_POINTWISE_RUN_STRIP, side - x0);
    const float step = 1.0f / (float)(side - 1);
    float4 strip[LMVT_POINTWISE_RUN_STRIP];
    for (int i = 0; i < n; ++i) {
        const float3 u = (float3)((float)(x0 + i), (float)y, (float)z) * step;
        strip[i] = (float4)(lmvt_run_cube_colour(u, cube_domain), 1.0f);
    }
    LMVT_POINTWISE_RUN_STAGES(LMVT_CUBE_STAGE)
    for (int i = 0; i < n; ++i)
        write_image(cubeTexture, (int4)(x0 + i, y, z, 0), strip[i]);
}

#undef LMVT_CUBE_STAGE

#endif
