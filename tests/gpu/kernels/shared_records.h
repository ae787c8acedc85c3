// The records the host and the OpenCL program share (by kernel argument or buffer), for the
// layout test: RECORD(r) stands for the record's size, FIELD(r, f) for one field's offset.
// List every field of a record added to a shared header.
#ifndef LUMIVANT_TESTS_SHARED_RECORDS_H
#define LUMIVANT_TESTS_SHARED_RECORDS_H

// Expands to one RECORD or FIELD call per entry, with nothing between them, so the macros passed
// in must bring their own comma or semicolon. Names arrive as bare tokens, fit for sizeof(r) and
// offsetof(r, f). Expansion follows the list's order, so two sides that expand it get their
// numbers at the same positions; the order within a record need not match its declaration, since
// an offset does not depend on it. Each line but the last needs its closing backslash, also when a
// field is appended after the present end, and a line comment inside the list would swallow the
// entries after it.
#define LMVT_SHARED_RECORDS(RECORD, FIELD)                                                                             \
    RECORD(LMVT_GammaParameters)                                                                                       \
    FIELD(LMVT_GammaParameters, enabled)                                                                               \
    FIELD(LMVT_GammaParameters, base)                                                                                  \
    FIELD(LMVT_GammaParameters, lin_side_break)                                                                        \
    FIELD(LMVT_GammaParameters, lin_side_coeff)                                                                        \
    FIELD(LMVT_GammaParameters, lin_side_offset)                                                                       \
    FIELD(LMVT_GammaParameters, lin_side_slope)                                                                        \
    FIELD(LMVT_GammaParameters, gamma_side_break)                                                                      \
    RECORD(LMVT_LogParameters)                                                                                         \
    FIELD(LMVT_LogParameters, enabled)                                                                                 \
    FIELD(LMVT_LogParameters, base)                                                                                    \
    FIELD(LMVT_LogParameters, log_side_slope)                                                                          \
    FIELD(LMVT_LogParameters, log_side_offset)                                                                         \
    FIELD(LMVT_LogParameters, lin_side_slope)                                                                          \
    FIELD(LMVT_LogParameters, lin_side_offset)                                                                         \
    FIELD(LMVT_LogParameters, lin_side_break)                                                                          \
    FIELD(LMVT_LogParameters, log_side_break)                                                                          \
    FIELD(LMVT_LogParameters, linear_slope)                                                                            \
    FIELD(LMVT_LogParameters, linear_offset)                                                                           \
    FIELD(LMVT_LogParameters, log2_base)                                                                               \
    RECORD(LMVT_StreamSpace_Params)                                                                                    \
    FIELD(LMVT_StreamSpace_Params, gamma)                                                                              \
    FIELD(LMVT_StreamSpace_Params, log)                                                                                \
    RECORD(LMVT_StreamSpace_TransformFunc)                                                                             \
    FIELD(LMVT_StreamSpace_TransformFunc, is_identity)                                                                 \
    FIELD(LMVT_StreamSpace_TransformFunc, cs_forward_matrix)                                                           \
    FIELD(LMVT_StreamSpace_TransformFunc, cs_inverse_matrix)                                                           \
    FIELD(LMVT_StreamSpace_TransformFunc, cs_params)                                                                   \
    RECORD(LMVT_LutParameters)                                                                                         \
    FIELD(LMVT_LutParameters, enabled)                                                                                 \
    FIELD(LMVT_LutParameters, size)                                                                                    \
    FIELD(LMVT_LutParameters, channels)                                                                                \
    RECORD(LMVT_StreamSpace_TransformLut)                                                                              \
    FIELD(LMVT_StreamSpace_TransformLut, is_identity)                                                                  \
    FIELD(LMVT_StreamSpace_TransformLut, forward)                                                                      \
    FIELD(LMVT_StreamSpace_TransformLut, inverse)                                                                      \
    RECORD(LMVT_StreamSpace)                                                                                           \
    FIELD(LMVT_StreamSpace, type)                                                                                      \
    FIELD(LMVT_StreamSpace, expandable)                                                                                \
    FIELD(LMVT_StreamSpace, transform_func)                                                                            \
    FIELD(LMVT_StreamSpace, transform_lut)

#endif
