// The GPU library's kernel header: every definition the library kernels and the film-effect
// kernels share. Included once, at the top of the program file.
#ifndef LUMIVANT_KERNELS_LIB_H
#define LUMIVANT_KERNELS_LIB_H

#include "gpu/kernels/constants.h"
#include "gpu/TransformTypes.h"
#include "gpu/kernels/texture.h"
#include "gpu/kernels/common.h"
#include "gpu/kernels/resample.h"
#include "gpu/kernels/transfer.h"
#include "gpu/kernels/stream_space.h"
#include "gpu/kernels/sampling.h"
#include "gpu/kernels/blend.h"

#endif
