// Types shared by the host and the kernels; their names carry the LMVT_ prefix.
#ifndef LUMIVANT_KERNELS_TYPES_H
#define LUMIVANT_KERNELS_TYPES_H

typedef enum {
    LMVT_Bilinear = 0,
    LMVT_Bicubic = 1,
    LMVT_Smooth_Bicubic = 2,
    LMVT_BoxAverage = 3
} LMVT_InterpolationMode;

typedef enum {
    LMVT_Forward = 0,
    LMVT_Inverse = 1,
    LMVT_None = 2
} LMVT_TransformDirection;

#endif
