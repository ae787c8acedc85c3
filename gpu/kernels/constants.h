// Numeric constants of the kernels.
#ifndef LUMIVANT_KERNELS_CONSTANTS_H
#define LUMIVANT_KERNELS_CONSTANTS_H

// The fixed shift of the bilinear filter, in texels, on both axes (not 0 and not -0.5: the
// system's look depends on it).
#define LUMIVANT_BILINEAR_SHIFT 0.1f

// The pixels of one row that each item of the fast blur's line kernel (kernel_convolve2_line)
// takes; its host (FastBlur) sizes the launch by it.
#define LUMIVANT_CONVOLVE2_STRIP 8

// The pixels of one row that each item of the edge detector's kernel (kernel_derivative_edges)
// takes; its host (EdgesDetector) sizes the launch by it.
#define LUMIVANT_EDGES_STRIP 8

// The texels of one row that each item of the separable blur's row and column passes
// (kernel_blur_source_rows, kernel_blur_columns_merge) takes; its host (SeparableBlur) sizes the
// launches by it. Two runs of four texels, each one float16.
#define LUMIVANT_BLUR_STRIP 8

#endif
