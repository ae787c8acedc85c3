#pragma once
// The first start's device preparation where the driver compiles each kernel at its first launch
// (PoCL), decided here: its steps, who waits for whom, how many kernel compilers run and at which
// priority. The device manager (session/DeviceManager.cpp, compileInChildren) walks the steps; the
// helper processes (session/KernelChildren.h, started as lumivant-kernels, session/kernels/KernelsMain.cpp)
// wait as helperWaitsForInput says. ARCHITECTURE.md, "Device preparation", tells it in words.
//
//   step            what runs                                           event          -> next step
//   helpersBuild    the builder builds the program into the driver's    programBuilt   -> ownerBuilds
//                   folder; the other compilers start and wait          noHelperBuilt  -> compilesHere
//   ownerBuilds     the owner builds its own program from that folder;  ownerBuilt     -> helpersCompile
//                   no compiler compiles (a write of theirs that fills
//                   the disk would end the owner's build)
//   helpersCompile  the compilers released (their input ends) compile   firstPicture   -> restCompiles
//                   the first renders, each launch where it is claimed
//                   first (gpu/LaunchClaims.h), the first picture's first
//   restCompiles    the wait window is closed; the rest compiles        allEnded       -> done
//                                                                       helperFailed   -> sharesFailed
//   compilesHere    every helper ended before a build: the owner        allEnded       -> done
//                   builds and compiles every kernel itself
// From every step under way, sharesFailed too: noRoom (the driver's folder has no room for what
// the owner would build or compile) -> noRoom, the user told and nothing compiled here. From every
// step under way: stop (the program leaves) -> stopped, the helpers killed. A helper that dies after
// the build fails only its own share (sharesFailed: those kernels compile at their first use).
#include <cstddef>

namespace lumivant {

enum class PreparationStep {
    helpersBuild,
    ownerBuilds,
    helpersCompile,
    restCompiles,
    compilesHere,
    done,
    sharesFailed,
    noRoom,
    stopped,
};

enum class PreparationEvent {
    programBuilt,  // a helper said "built"
    noHelperBuilt, // every helper ended before one built the program
    ownerBuilt,    // the owner's program is built from the driver's folder
    firstPicture,  // every helper compiled its share of the first picture's kernels, or ended
    allEnded,      // every helper ended (or the owner's own compiles did)
    helperFailed,  // every helper ended, some before their work was done
    noRoom,        // the driver's folder refuses what the owner would write
    stop,          // the program leaves
};

// The step an event leads to; an event a step does not await leaves it as it is.
PreparationStep nextStep(PreparationStep step, PreparationEvent event);
// The wait window stands over the program while the first picture's kernels are not compiled.
bool waitWindowStands(PreparationStep step);
// The compilers are released (their standard input closed) once the owner has built its own
// program, or once a helper ended before the program was built (the others then build it
// themselves: nobody else will).
bool compilersReleased(bool ownerBuilt, bool programBuilt, bool aHelperEnded);

// A helper's work and when it waits for the end of its standard input before it: only the builder
// builds at once; every other build, and every compile, waits.
enum class HelperWork { build, compile };
bool helperWaitsForInput(bool builder, HelperWork work);

// How many compilers start, the builder included, for a process that may run on that many cores:
// each one's start costs about as much as compiling a few kernels (its driver, the program read
// back from the driver's folder, the first renders' host work), all of it at once beside the build
// and the program's own start, so one per core would leave the first picture's largest kernels
// waiting behind the others' start. Half the cores, four at least where there are four (the first
// picture's largest kernels then each compile in a compiler of its own), at most kMostKernelCompilers.
inline constexpr std::size_t kMostKernelCompilers = 8;
std::size_t kernelCompilerCount(std::size_t cores);

// Their priority follows who waits for them: normal while somebody does (the wait window until the
// first picture's kernels are in; a program without a window that waits for every kernel, such as
// the export), in the background once nobody does, so that what the person asks for meanwhile gets
// the cores first. A render that needs a kernel not compiled yet does not wait for them: the driver
// compiles it in the render's own process at its first launch.
enum class CompilerPriority { normal, background };
struct CompilerWaiters {
    bool firstPictureReady = false; // the first picture's kernels are compiled: the wait window is gone
    std::size_t waitingForAll = 0;  // callers that wait for every kernel of the preparation
};
CompilerPriority kernelCompilerPriority(const CompilerWaiters& waiters);

// The nice value of a compiler in the background: a tenth of a normal process's share of a busy
// core, and still every idle core.
inline constexpr int kBackgroundCompilerNice = 10;
// The nice value that gives a process the priority.
int niceOf(CompilerPriority priority);

} // namespace lumivant
