// The pixels of one row that each item of kernel_halation_bloom_layers composes, read by the kernel
// and by its host class (HalationBloomMixer), which sizes the launch by it. The kernel holds the
// strip's pixels in the lanes of float8 values: the number is fixed with that type.
#ifndef LMVT_HALATION_BLOOM_STRIP_H
#define LMVT_HALATION_BLOOM_STRIP_H

#define LMVT_HALATION_BLOOM_STRIP 8

#endif
