// The colour-space records and kinds that both the host (C++, namespace lumivant) and the
// OpenCL program read: the transfer-curve records travel by value as kernel arguments, so they
// hold 32-bit fields only. tests/gpu/RecordLayoutTest.cpp checks that both compilers lay them
// out alike.
#ifndef LUMIVANT_STATE_COLOR_SPACE_TYPES_H
#define LUMIVANT_STATE_COLOR_SPACE_TYPES_H

#ifdef __cplusplus
#include <cstdint>
namespace lumivant {
typedef std::uint32_t lmvt_uint32;
#else
typedef uint lmvt_uint32;
#endif

// Gamma transfer curve; enabled 0 switches it off.
typedef struct LMVT_GammaParameters {
    lmvt_uint32 enabled;
    float base;
    float lin_side_break;
    float lin_side_coeff;
    float lin_side_offset;
    float lin_side_slope;
    float gamma_side_break;
} LMVT_GammaParameters;

// Log transfer curve; enabled 0 switches it off.
typedef struct LMVT_LogParameters {
    lmvt_uint32 enabled;
    float base;
    float log_side_slope;
    float log_side_offset;
    float lin_side_slope;
    float lin_side_offset;
    float lin_side_break;
    float log_side_break;
    float linear_slope;
    float linear_offset;
    float log2_base;
} LMVT_LogParameters;

// Kinds of colour space (ColorSpace::type).
typedef enum {
    LMVT_Pass = -1,
    LMVT_ColorSpace = 0,
    LMVT_Camera = 30,
} LMVT_StreamSpace_Type;

// A whole colour space's encoding as one kernel argument (CommandEncoder::set with a ColorSpace),
// 240 bytes: the ColorSpace fields the kernels read, the tables without their data.
typedef struct LMVT_StreamSpace_Params {
    LMVT_GammaParameters gamma;
    LMVT_LogParameters log;
} LMVT_StreamSpace_Params;

// The flag directly followed by the two 4 x 4 matrices (row after row) and the curves: 204 bytes.
typedef struct LMVT_StreamSpace_TransformFunc {
    lmvt_uint32 is_identity;
    float cs_forward_matrix[16];
    float cs_inverse_matrix[16];
    LMVT_StreamSpace_Params cs_params;
} LMVT_StreamSpace_TransformFunc;

// One direction of the space's cube; the host keeps the table's data beside it.
typedef struct LMVT_LutParameters {
    lmvt_uint32 enabled;
    lmvt_uint32 size;
    lmvt_uint32 channels;
} LMVT_LutParameters;

typedef struct LMVT_StreamSpace_TransformLut {
    lmvt_uint32 is_identity;
    LMVT_LutParameters forward;
    LMVT_LutParameters inverse;
} LMVT_StreamSpace_TransformLut;

typedef struct LMVT_StreamSpace {
    int type; // an LMVT_StreamSpace_Type
    lmvt_uint32 expandable;
    LMVT_StreamSpace_TransformFunc transform_func;
    LMVT_StreamSpace_TransformLut transform_lut;
} LMVT_StreamSpace;

#ifdef __cplusplus
} // namespace lumivant
#endif

#endif
