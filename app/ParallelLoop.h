#pragma once
// The one loop for data-parallel work (rows, strips, tiles, bands) on the process's one pool.
//
//   parallel_for(0, image.rows, [&](int first, int end) { for (int y = first; y < end; ++y) ... });
//   parallel_for(0, strips, body, strips);   // each strip a part of its own
//
// The range is cut into `parts` near-equal parts (0: a few per core), each handed to body(first, end)
// once. The calling thread works on its own loop beside the pool's threads and returns when every
// part is done, so a loop started inside another loop's body, or from several threads at once, never
// waits for a thread that is not working on it: it neither deadlocks nor runs on the caller alone
// while another loop holds the pool. The first exception a body throws is rethrown to the caller once
// the parts already running have ended; the parts not yet started are skipped.
#include <cstddef>
#include <type_traits>
#include <utility>

namespace lumivant {

// The threads a loop may use: the cores of this process's affinity (the pool's threads and the caller).
int parallel_loop_threads();
// Makes the pool's threads now, on the calling thread (the main thread, at the start, with the other
// background workers); else the first loop does.
void start_parallel_loop_threads();

namespace detail {
using PartBody = void (*)(void* body, int first, int end);
void run_parallel_loop(int first, int end, int parts, PartBody call, void* body);
} // namespace detail

template <class Body>
void parallel_for(int first, int end, Body&& body, int parts = 0) {
    using Stored = std::remove_reference_t<Body>;
    detail::run_parallel_loop(
        first, end, parts,
        [](void* stored, int from, int to) { (*static_cast<Stored*>(stored))(from, to); },
        const_cast<void*>(static_cast<const void*>(std::addressof(body))));
}

} // namespace lumivant
