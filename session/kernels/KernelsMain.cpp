// lumivant-kernels: a helper process of the device manager (session/KernelChildren.h). Builds the
// program for the device of the given label and runs the first renders, launching only the kernels
// it claims in the given folder, so that the driver compiles them into its shared cache folder
// beside its sibling processes. When it builds and when it compiles follow its standard input as
// session/DevicePreparation.h says (helperWaitsForInput): with "--build" it builds the program at
// once, else once its input ends (the sibling that builds it has built it); it compiles once its
// input ends (its parent has built its own program by then). With "--look <file>" it runs the
// renders of the look that file holds (a look document, session/FirstRenders.h) instead of the
// first renders. Tells its progress on descriptor 3 ("built", "first", "done"); exit code 0 once
// done, 2 on a failure it can name (said on the standard error), 3 when the driver ended it from
// inside a compile (kDriverEndedExitCode). Ends with its parent. Its driver runs on one thread: its
// renders are tiny, its compiles take one thread each anyway, and a pool per sibling would only
// take the cores from their compiles.
//
//   lumivant-kernels --device <label> --claims <folder> [--build] [--look <file>]
#include "catalog/FsUtil.h"
#include "gpu/DeviceCache.h"
#include "gpu/Function.h"
#include "gpu/LaunchClaims.h"
#include "gpu/opencl/DriverEnvironment.h"
#include "processor/RgbaTransfer.h"
#include "session/FirstRenders.h"
#include "session/HeadlessStart.h"
#include "session/DevicePreparation.h"
#include "session/KernelChildren.h"
#include "state/State.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <exception>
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

// On a full disk the driver's compiler leaves through exit() holding the launch lock, whose statics'
// destructors would then wait for it for ever (and the parent for this child): an exit is the
// driver's (this process leaves by _exit) and ends at once. Made again after each step that makes
// the device's statics, as exit handlers run last-made first.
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
    std::string lookFile;
    bool builds = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (option == "--build") builds = true;
        if (option == "--device" && i + 1 < argc) label = argv[++i];
        if (option == "--claims" && i + 1 < argc) claims = argv[++i];
        if (option == "--look" && i + 1 < argc) lookFile = argv[++i];
    }
    if (label.empty() || claims.empty()) {
        std::cerr << "lumivant-kernels --device <label> --claims <folder> [--build] [--look <file>]"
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
        // A helper that does not build it finds the program in the driver's folder.
        if (helperWaitsForInput(builds, HelperWork::build)) waitForEndOfInput();
        // The program is built with the first kernel made, once for every launch of the process.
        const Function first(queue, Rgba2Texture::default_kernel, true, {});
        endAtOnceOnTheDriversExit();
        tell("built");
        // The parent builds its own program from the folder meanwhile: no compile of this one may
        // fill the folder's disk under it. (An input that ended already ends at once again.)
        if (helperWaitsForInput(builds, HelperWork::compile)) waitForEndOfInput();
        launch_claims::claim_in(claims);
        const auto firstPicture = [] { tell("first"); };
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
