#pragma once
// The first start's device preparation where the driver compiles each kernel at its first launch
// (PoCL), decided here: its steps, who waits for whom, how many kernel compilers run and at which
// priority. The device manager (session/DeviceManager.cpp, compileInChildren) walks the steps; the
// helper processes (session/KernelChildren.h, started as lumivant-kernels, session/kernels/KernelsMain.cpp)
// wait as helperWaitsForInput says. ARCHITECTURE.md, "Device preparation", tells it in words.
//
// The steps are one table, kPreparationSteps: what each step is (does the wait window stand, are
// the compilers released, does the builder build in it), and kPreparationTransitions: the event
// each step awaits and the step it leads to. The manager runs a step, which ends with an event, and
// goes where the table says; an event a step does not await is an error (nextStep gives nothing).
//
//   step            what runs                                           event          -> next step
//   helpersBuild    the builder builds the program into the driver's    programBuilt   -> ownerBuilds
//                   folder; the other compilers start and wait          helperEnded    -> othersBuild
//   othersBuild     a helper ended before a build: every compiler is    programBuilt   -> ownerBuilds
//                   released and builds the program itself              noHelperBuilt  -> compilesHere
//   ownerBuilds     the owner builds its own program from that folder;  ownerBuilt     -> helpersCompile
//                   no compiler is released (a write of theirs that     ownerFailed    -> failed
//                   fills the disk would end the owner's build)         noRoom         -> noRoom
//   helpersCompile  the compilers released (their input ends) compile   firstPicture   -> restCompiles
//                   the first renders, each launch where it is claimed
//                   first (gpu/LaunchClaims.h), the first picture's first
//   restCompiles    the wait window is closed; the rest compiles        allEnded       -> done
//                                                                       helperFailed   -> sharesFailed
//                                                                       noRoom         -> noRoom
//   compilesHere    every helper ended before a build: the owner        allEnded       -> done
//                   builds and compiles every kernel itself             ownerFailed    -> failed
//                                                                       noRoom         -> noRoom
// From every step under way: stop (the program leaves) -> stopped, the helpers killed. noRoom: the
// driver's folder has no room for what the owner would build or compile (a failed share would
// compile here at first use): the user is told and nothing compiles here. A helper that dies after
// the build fails only its own share (sharesFailed: those kernels compile at their first use).
#include <cstddef>
#include <optional>
#include <span>

namespace lumivant {

enum class PreparationStep {
    helpersBuild,
    othersBuild,
    ownerBuilds,
    helpersCompile,
    restCompiles,
    compilesHere,
    // The ends.
    done,
    sharesFailed,
    noRoom,
    failed,
    stopped,
};

enum class PreparationEvent {
    programBuilt,  // a helper said "built"
    helperEnded,   // a helper ended before any built the program
    noHelperBuilt, // every helper ended before one built the program
    ownerBuilt,    // the owner's program is built from the driver's folder
    ownerFailed,   // the owner's build (or its own compiles) failed
    firstPicture,  // every helper compiled its share of the first picture's kernels, or ended
    allEnded,      // every helper ended (or the owner's own compiles did)
    helperFailed,  // every helper ended, some before their work was done
    noRoom,        // the driver's folder refuses what the owner would write
    stop,          // the program leaves
};

struct PreparationStepRules {
    PreparationStep step;
    bool waitWindow;        // the wait window stands over the program
    bool compilersReleased; // the compilers' input has ended: they build, or compile, now
    bool builderBuilds;     // the builder builds in it, its input still open
};
inline constexpr PreparationStepRules kPreparationSteps[] = {
    {PreparationStep::helpersBuild, true, false, true},
    {PreparationStep::othersBuild, true, true, false},
    {PreparationStep::ownerBuilds, true, false, false},
    {PreparationStep::helpersCompile, true, true, false},
    {PreparationStep::restCompiles, false, true, false},
    {PreparationStep::compilesHere, true, true, false},
    {PreparationStep::done, false, true, false},
    {PreparationStep::sharesFailed, false, true, false},
    {PreparationStep::noRoom, false, true, false},
    {PreparationStep::failed, false, true, false},
    {PreparationStep::stopped, false, true, false},
};

struct PreparationTransition {
    PreparationStep from;
    PreparationEvent event;
    PreparationStep to;
};
// Stop, awaited by every step under way, is not written in.
inline constexpr PreparationTransition kPreparationTransitions[] = {
    {PreparationStep::helpersBuild, PreparationEvent::programBuilt, PreparationStep::ownerBuilds},
    {PreparationStep::helpersBuild, PreparationEvent::helperEnded, PreparationStep::othersBuild},
    {PreparationStep::othersBuild, PreparationEvent::programBuilt, PreparationStep::ownerBuilds},
    {PreparationStep::othersBuild, PreparationEvent::noHelperBuilt, PreparationStep::compilesHere},
    {PreparationStep::ownerBuilds, PreparationEvent::ownerBuilt, PreparationStep::helpersCompile},
    {PreparationStep::ownerBuilds, PreparationEvent::ownerFailed, PreparationStep::failed},
    {PreparationStep::ownerBuilds, PreparationEvent::noRoom, PreparationStep::noRoom},
    {PreparationStep::helpersCompile, PreparationEvent::firstPicture, PreparationStep::restCompiles},
    {PreparationStep::restCompiles, PreparationEvent::allEnded, PreparationStep::done},
    {PreparationStep::restCompiles, PreparationEvent::helperFailed, PreparationStep::sharesFailed},
    {PreparationStep::restCompiles, PreparationEvent::noRoom, PreparationStep::noRoom},
    {PreparationStep::compilesHere, PreparationEvent::allEnded, PreparationStep::done},
    {PreparationStep::compilesHere, PreparationEvent::ownerFailed, PreparationStep::failed},
    {PreparationStep::compilesHere, PreparationEvent::noRoom, PreparationStep::noRoom},
};

// The step an event leads to; nothing when the step does not await it (an end awaits nothing).
std::optional<PreparationStep> nextStep(PreparationStep step, PreparationEvent event);
// Whether the preparation has ended at the step.
bool preparationEnded(PreparationStep step);
// The wait window stands over the program while the first picture's kernels are not compiled.
bool waitWindowStands(PreparationStep step);
// The compilers' input has ended at the step: they build or compile now.
bool compilersReleased(PreparationStep step);

// A helper's work and when it waits for the end of its standard input before it: only where a
// step before the release has the builder build does the builder's build go ahead of it.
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
