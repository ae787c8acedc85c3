// The parameter record of kernel_lumivant_overscan, compiled by the host (overscan/, namespace
// lumivant) and the OpenCL program. The host copies it byte for byte into a device buffer, so it
// holds 4-byte members only: a float2 would be 8-byte aligned on the device and grow the record.
#ifndef LMVT_OVERSCAN_PARAMS_H
#define LMVT_OVERSCAN_PARAMS_H

#ifdef __cplusplus
namespace lumivant {
#endif

// Offsets of the four gate sides (not read by the kernel).
typedef struct {
    float l_offset[2];
    float r_offset[2];
    float t_offset[2];
    float b_offset[2];
} gate_t;

typedef struct {
    float l_offset[2];    // y: the left strip's shift in fractions of the height
    float r_offset[2];    // x and y: where the right strip starts, in fractions of the frame
    float left_opacity;   // 0 leaves the strip out
    float right_opacity;
    float exposure;       // stops
    float pad;
} perforation_t;

typedef struct {
    gate_t gate;
    perforation_t perforation;
    float opacity;
} overscan_params_t;

#ifdef __cplusplus
static_assert(sizeof(overscan_params_t) == 68, "the device reads 68 bytes");
} // namespace lumivant
#endif

#endif
