#pragma once
// The libraries' own thread pools, brought under the program's one owner of background work
// (app/BackgroundWork.h):
//   - OpenCV's parallel loops (resize, colour conversions, ...) run on the program's one parallel loop
//     (app/ParallelLoop.h) through OpenCV's custom parallel backend: its TBB or pthreads pool never
//     starts. Called first thing in main, before any OpenCV call could start that pool.
//   - Qt's global thread pool, which Qt's own image scaling and conversion use and which takes no
//     threads from outside, is emptied and its threads joined at exit, within the exit's bound.
// Nothing in the program itself uses Qt's global pool or QtConcurrent: its work goes to the owner.
#include <chrono>

namespace lumivant {

// Once per process, before the first OpenCV call.
void route_library_loops();

// Drops what waits in Qt's global pool and waits for its threads to end; true when they have.
bool wait_for_library_pools(std::chrono::milliseconds limit);

} // namespace lumivant
