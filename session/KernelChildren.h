#pragma once
// The first renders' kernels compiled side by side in helper processes ("lumivant-kernels", built
// beside the program, session/kernels/KernelsMain.cpp), the executor of the steps of
// session/DevicePreparation.h. A driver that compiles each kernel at its first launch (PoCL) does
// all of one process's compiles on one core. One child ("--build") builds the program into the
// driver's shared cache folder at once (the driver writes it under temporary names and renames
// them, so processes share it); the others start beside it. Every child's standard input is held
// open until the owner releases them (releaseCompilers), at the step that compilersReleased names:
// once the owner has built its own program from the folder, or a child ended before the program
// was built. Then every child (building the program first where none has) runs the first
// renders, launching only the kernels it claims first (gpu/LaunchClaims.h): the first picture's
// launches come first, so its largest kernels each compile in a child of their own. Each child
// tells its progress by lines on its descriptor 3: "built", "first" (its share of the first
// picture's kernels is compiled), "done".
//
// A child that dies (an abort of the driver on a full disk, a signal) fails its own share, which
// the program then compiles at first use; never the program. Its end is its process's end, not its
// pipes': what it started (a driver's linker, a shell's command) may hold them after it died, and
// is killed then, so no wait for its end outlasts it. Each child is started and watched by
// a job of the owner of background work (app/BackgroundWork.h): the job's stop token, or the end of
// this object, kills it at once (SIGKILL: the driver's half-written files are temporaries of its
// own), so a quit never waits for a compile. Their priority is their owner's to set
// (kernelCompilerPriority): the children running and those started later take it.
#include "session/DevicePreparation.h"

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

namespace lumivant {

// How a child ends when its driver left from inside a compile (a write that failed: LLVM ends the
// process with exit() where its disk is full).
inline constexpr int kDriverEndedExitCode = 3;

// What is started for each child: the program and its first arguments; the device's label and
// "--claims <folder>" follow, and "--build" for the child that builds the program. An empty
// program starts none. How many start: `count` where given (tests), else for the cores
// (kernelChildCount).
struct KernelChildCommand {
    std::string program;
    std::vector<std::string> arguments;
    std::size_t count = 0;
};

// The helper that LUMIVANT_KERNEL_COMPILER names, else the one beside the running executable when
// it is there; else none.
KernelChildCommand kernelChildCommand();
// How many children to start, for the cores this process may run on.
std::size_t kernelChildCount();

class KernelChildren {
public:
    enum class Stage { starting, built, firstPicture, done };

    // Starts one child compiling for the device of that label, claiming in a fresh folder of their
    // own; it builds the program. The waits end early once `stop` is requested.
    KernelChildren(const KernelChildCommand& command, const std::string& deviceLabel, std::stop_token stop);
    // Starts more children beside it. They build (find in the driver's folder: a fraction of a
    // build) and compile once released.
    void start(std::size_t count);
    // Kills the children still running and waits for their jobs; removes the claims' folder.
    ~KernelChildren();
    KernelChildren(const KernelChildren&) = delete;
    KernelChildren& operator=(const KernelChildren&) = delete;

    // Waits until a child has built the program, or a child (or every child) has ended before;
    // true when one has built it.
    enum class Until { anEnd, everyEnd };
    bool waitForProgram(Until until = Until::everyEnd);
    // Ends the children's standard input: they build (where none has) and compile, and those
    // started later at once.
    void releaseCompilers();
    // Waits until every child has compiled its share of the first picture's kernels or ended.
    void waitForFirstPicture();
    // Waits until every child has ended.
    void waitForAll();
    // Gives every thread of every child, running or started later, the priority. A child that may
    // not be raised again (a nice value only its owner with the right may lower) keeps the lower
    // one, said once in the log.
    void setPriority(CompilerPriority priority);
    // "child <n> <how it ended> <at which stage>" for each child that ended before "done".
    std::vector<std::string> failures() const;

    struct Shared;

private:
    // Until every child has reached the stage or ended; whether one has reached it.
    bool waitUntil(Stage stage);
    std::shared_ptr<Shared> shared_;
    KernelChildCommand command_;
    std::string deviceLabel_;
    std::string folderRefusal_; // why the claims' folder could not be made
    std::stop_token stop_;
};

} // namespace lumivant
