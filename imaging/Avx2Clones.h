#pragma once
// A loop's AVX2 clone beside its default one, the processor's choice made by the loader:
//
//   [[LUMIVANT_AVX2_CLONES]] void scaleRow(...);
//
// Not under the thread checker: the loader runs the choosing function, which the checker
// instruments, before the checker's runtime has started (the test program would crash before main).
#if defined(__SANITIZE_THREAD__)
#define LUMIVANT_AVX2_CLONES
#else
#define LUMIVANT_AVX2_CLONES gnu::target_clones("avx2", "default")
#endif
