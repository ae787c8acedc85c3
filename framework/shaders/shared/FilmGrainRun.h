// The texels of one row that each item of the film grain kernels takes, read by the kernels and by
// their host classes, which size the launches by them.
#ifndef LMVT_FILM_GRAIN_RUN_H
#define LMVT_FILM_GRAIN_RUN_H

// Both sixteen, so that one channel of a run is one float16 and the runs' arithmetic is vector
// code whatever the device's compiler makes of the items.
// kernel_film_grain_generator: also a divisor of 16, so a run never straddles a place where the
// noise blocks' seams begin or end.
#define LMVT_FILM_GRAIN_RUN 16

// kernel_film_grain_resampler.
#define LMVT_FILM_GRAIN_RESAMPLE_RUN 16

#endif
