#pragma once
// How the kernel compilers (session/KernelChildren.h) share the cores with the program, decided in
// one place.
//
// How many start: each one's start costs about as much as compiling a few kernels (its driver, the
// program read back from the driver's folder, the first renders' host work), all of it at once
// beside the one that builds the program and the program's own start. One per core leaves the
// build and the first picture's largest kernels waiting behind the others' start. Half the cores
// do, four at least where there are four: the first picture's largest kernels then each compile in
// a compiler of its own, and on four cores the rest would take longer with two.
//
// Who leads: the compiler that builds the program may compile the moment the owner lets them, while
// the others build the program from the driver's folder first. It takes the first picture's slowest
// kernel first, alone, where two others at least share the rest of the first picture: a single
// other would then compile all the rest alone, behind its own build.
//
// Their priority follows who waits for them: at full priority while somebody does (the wait window
// until the first picture's kernels are in; a program without a window that waits for every kernel,
// such as the export), in the background once nobody does, so that what the person asks for while
// the rest still compiles (a look clicked, its profiles loaded) gets the cores first. A render that
// needs a kernel not in the driver's cache yet does not wait for them: the driver compiles it in
// the render's own process at its first launch.
//
//   KernelChildren children(...); children.start(kernelCompilerCount(cores) - 1);
//   children.setPriority(kernelCompilerPriority({.firstPictureReady = ready, .waitingForAll = waiters}));
#include <cstddef>

namespace lumivant {

inline constexpr std::size_t kMostKernelCompilers = 8;

// Of a process that may run on that many cores: at least one, at most kMostKernelCompilers.
std::size_t kernelCompilerCount(std::size_t cores);

// Whether the compiler that builds the program leads with the first picture's slowest kernel, among
// that many compilers.
bool builderLeads(std::size_t compilers);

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
