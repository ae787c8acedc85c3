// The texels of one row that each item of kernel_film_grain_generator makes, read by the kernel and
// by its host class (FilmGrainGenerator), which sizes the launch by it. A divisor of 16, so a run
// never straddles a place where the noise blocks' seams begin or end.
#ifndef LMVT_FILM_GRAIN_RUN_H
#define LMVT_FILM_GRAIN_RUN_H

#define LMVT_FILM_GRAIN_RUN 16

#endif
