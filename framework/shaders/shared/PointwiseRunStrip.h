// The pixels of one row that each item of kernel_film_pointwise_run takes through the run, read by
// the kernel and by its host class (PointwiseRunKernel), which sizes the launch by it.
#ifndef LMVT_POINTWISE_RUN_STRIP_H
#define LMVT_POINTWISE_RUN_STRIP_H

#define LMVT_POINTWISE_RUN_STRIP 16

#endif
