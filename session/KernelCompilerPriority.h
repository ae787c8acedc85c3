#pragma once
// How the kernel compilers (session/KernelChildren.h) share the cores with the program, decided in
// one place. They follow who waits for them: at full priority while somebody does (the wait window
// until the first picture's kernels are in; a program without a window that waits for every kernel,
// such as the export), in the background once nobody does, so that what the person asks for while
// the rest still compiles (a look clicked, its profiles loaded) gets the cores first. A render that
// needs a kernel not in the driver's cache yet does not wait for them: the driver compiles it in
// the render's own process at its first launch.
//
//   children.setPriority(kernelCompilerPriority({.firstPictureReady = ready, .waitingForAll = waiters}));
#include <cstddef>

namespace lumivant {

enum class CompilerPriority { normal, background };

// The nice value of a compiler in the background: a tenth of a normal process's share of a busy
// core, and still every idle core.
inline constexpr int kBackgroundCompilerNice = 10;

struct CompilerWaiters {
    bool firstPictureReady = false; // the first picture's kernels are compiled: the wait window is gone
    std::size_t waitingForAll = 0;  // callers that wait for every kernel of the preparation
};

CompilerPriority kernelCompilerPriority(const CompilerWaiters& waiters);

// The nice value that gives a process the priority.
int niceOf(CompilerPriority priority);

} // namespace lumivant
