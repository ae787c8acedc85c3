// lumivant-kernels: a helper process of the device manager (session/KernelChildren.h). Builds the
// program for the device of the given label and runs the first renders, launching only the kernels
// it claims in the given folder, so that the driver compiles them into its shared cache folder
// beside its sibling processes. Compiles once its standard input ends (its parent has built its own
// program by then); with "--build" it builds the program at once, else once its input ends (the
// sibling that builds it has built it). With "--lead <kernel>" it claims that kernel's launch before
// any other of the first picture's (gpu/LaunchClaims.h), and a builder runs the renders' host work
// up to it before its input ends. With "--look <file>" it runs the renders of the look that file
// holds (a look document, session/FirstRenders.h) instead of the first renders. Tells its progress
// on descriptor 3 ("built", "first", "done"); exit code 0 once done, 2 on a failure it can name
// (said on the standard error), 3 when the driver ended it from inside a compile
// (kDriverEndedExitCode). Ends with its parent. Its driver runs on one thread: its renders are
// tiny, its compiles take one thread each anyway, and a pool per sibling would only take the cores
// from their compiles.
//
//   lumivant-kernels --device <label> --claims <folder> [--build] [--lead <kernel>] [--look <file>]
#include "catalog/FsUtil.h"
#include "gpu/DeviceCache.h"
#include "gpu/Function.h"
#include "gpu/LaunchClaims.h"
#include "gpu/opencl/DriverEnvironment.h"
#include "processor/RgbaTransfer.h"
#include "session/FirstRenders.h"
#include "session/HeadlessStart.h"
#include "session/KernelChildren.h"
#include "state/State.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <exception>
#include <functional>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

using namespace lumivant;

namespace {

void tell(std::string_view line) {
    const std::string text = std::string(line) + "\n";
    [[maybe_unused]] const ssize_t written = ::write(3, text.data(), text.size());
}

void waitForEndOfInput() {
    char buffer[64];
    for (ssize_t n; (n = ::read(STDIN_FILENO, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno != EINTR) {
            return;
        }
    }
}

// The driver leaves through exit() when a compile cannot write its files (LLVM's fatal error on a
// full disk), on the thread that holds the launch lock: the destructors of the device's statics
// would wait for that lock for ever, and the parent for this child. This process leaves only by
// _exit, so an exit is the driver's: it ends the process at once. Exit handlers run last-made
// first, so this one is made again after each step that makes statics of the device's.
void endAtOnceOnTheDriversExit() {
    std::atexit([] {
        std::fflush(nullptr);
        ::_exit(kDriverEndedExitCode);
    });
}

const void* queueOf(const std::string& label) {
    static gpu_device_cache devices;
    // A folder the check replaced would take this process's kernels where nobody looks for them.
    if (const opencl::DriverCacheFolder& folder = opencl::prepare_driver_environment(); folder.replaced()) {
        throw std::runtime_error("the driver's kernel cache folder " + folder.refused.string() +
                                 " cannot be used: " + folder.reason);
    }
    for (const void* device : devices.get_device_list()) {
        if (gpu_device_cache::device_label(device) == label) {
            return devices.get_command_queue(gpu_device_cache::device_id(device));
        }
    }
    throw std::runtime_error("no device " + label);
}

// The look of a "--look" file, read before the driver starts: a look it cannot read ends the child
// before it compiles anything.
State lookOf(const std::string& file) {
    const std::optional<std::string> document = fsutil::readWholeFile(file);
    if (!document) {
        throw std::runtime_error("the look " + file + " cannot be read");
    }
    return fromLookDocument(*document);
}

} // namespace

int main(int argc, char** argv) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() == 1) {
        return 2;
    }
    std::string label;
    std::string claims;
    std::string lead;
    std::string lookFile;
    bool builds = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (option == "--build") builds = true;
        if (option == "--device" && i + 1 < argc) label = argv[++i];
        if (option == "--claims" && i + 1 < argc) claims = argv[++i];
        if (option == "--lead" && i + 1 < argc) lead = argv[++i];
        if (option == "--look" && i + 1 < argc) lookFile = argv[++i];
    }
    if (label.empty() || claims.empty()) {
        std::cerr << "lumivant-kernels --device <label> --claims <folder> [--build] [--lead <kernel>] [--look <file>]"
                  << std::endl;
        return 2;
    }
    ::setenv("POCL_MAX_PTHREAD_COUNT", "1", 1); // before the driver starts
    try {
        QCoreApplication application(argc, argv);
        startHeadlessServices([] { return State::defaults(); });
        const std::optional<State> look = lookFile.empty() ? std::nullopt : std::optional<State>(lookOf(lookFile));

        const void* queue = queueOf(label);
        endAtOnceOnTheDriversExit();
        // Started beside the child that builds the program, this one waits for the end of its
        // input (once the program is in the driver's folder, or its builder ended) and finds it
        // there rather than building it again.
        if (!builds) waitForEndOfInput();
        // The program is built with the first kernel made, once for every launch of the process.
        const Function first(queue, Rgba2Texture::default_kernel, true, {});
        endAtOnceOnTheDriversExit();
        tell("built");
        // The parent builds its own program from the folder meanwhile: no compile of this one may
        // fill the folder's disk under it. A builder that leads runs the renders' host work up to
        // its lead meanwhile (it leads where the cores are many), and its first compile waits for
        // the end of the input; one that does not lead waits for it first, leaving the cores to
        // that build.
        const bool ahead = builds && !lead.empty();
        if (builds && !ahead) waitForEndOfInput();
        launch_claims::claim_in(claims, ahead ? waitForEndOfInput : std::function<void()>{}, lead);
        const auto firstPicture = [] {
            launch_claims::end_lead();
            tell("first");
        };
        if (look) {
            launchLookRenders(queue, *look, firstPicture);
        } else {
            launchFirstRenders(queue, firstPicture);
        }
        tell("done");
    } catch (const std::exception& e) {
        std::cerr << "lumivant-kernels: " << e.what() << std::endl;
        std::fflush(nullptr);
        ::_exit(2);
    }
    std::fflush(nullptr);
    ::_exit(0); // the driver's threads and the services need no teardown
}
