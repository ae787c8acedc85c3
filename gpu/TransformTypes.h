// Enumerations of the kernels' modes, compiled by both the host (C++, namespace lumivant) and
// the OpenCL program (gpu/kernels/lib.h). The host passes their values as 32-bit ints.
#ifndef LUMIVANT_GPU_TRANSFORM_TYPES_H
#define LUMIVANT_GPU_TRANSFORM_TYPES_H

#ifdef __cplusplus
namespace lumivant {
#endif

typedef enum {
    LMVT_Bilinear = 0,
    LMVT_Bicubic = 1,
    LMVT_Smooth_Bicubic = 2,
    LMVT_BoxAverage = 3,
} LMVT_InterpolationMode;

typedef enum {
    LMVT_Forward = 0,
    LMVT_Inverse = 1,
    LMVT_None = 2,
} LMVT_TransformDirection;

typedef enum {
    LMVT_log_linear = 0,
    LMVT_pow_linear = 1,
} LMVT_TransformType;

typedef enum {
    LMVT_ADDRESS_CLAMP = 0,
    LMVT_ADDRESS_BORDER = 1,
    LMVT_ADDRESS_WRAP = 2,
} LMVT_EdgeMode;

typedef enum {
    LMVT_Normal = 0,
    LMVT_Luminosity = 1,
    LMVT_Color = 2,
    LMVT_Mix = 3,
    LMVT_Overlay = 4,
    LMVT_Min = 5,
    LMVT_Max = 6,
    LMVT_Add = 7,
    LMVT_Subtract = 8,
} LMVT_BlendingMode;

// Quarter turns of kernel_rotate90 (TextureHolder::Rotate90Mode).
typedef enum {
    LMVT_Rotate90_None = 0,
    LMVT_Rotate90_Up = 1,   // counter-clockwise as displayed
    LMVT_Rotate90_Down = 2, // clockwise
} LMVT_Rotate90Mode;

#ifdef __cplusplus
} // namespace lumivant
#endif

#endif
