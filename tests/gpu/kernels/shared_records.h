// The records the host and the OpenCL program share (by kernel argument or buffer), for the
// layout test: RECORD(r) stands for the record's size, FIELD(r, f) for one field's offset.
// List every field of a record added to a shared header.
#ifndef LUMIVANT_TESTS_SHARED_RECORDS_H
#define LUMIVANT_TESTS_SHARED_RECORDS_H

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
    FIELD(LMVT_LogParameters, log2_base)

#endif
