#include "ExportStartUp.h"

#include "ExportFailure.h"
#include "app/LibraryThreads.h"
#include "app/Log.h"
#include "gpu/Function.h"
#include "gpu/opencl/Context.h"
#include "gpu/opencl/Program.h"
#include "imaging/IccManager.h"
#include "imaging/LargeMatAllocator.h"
#include "processor/RgbaTransfer.h"
#include "session/DeviceManager.h"
#include "session/HeadlessStart.h"
#include "state/State.h"

#include <exception>

namespace lumivant::export_timing {

namespace {
constexpr std::string_view kExportStartUpTag = "[Export]";
constexpr std::string_view kBanner = "*  *  *  *  *  *  *  *  *  *  *  *  *";
} // namespace

void startServices() {
    route_library_loops();
    install_large_mat_allocator();
    logBanner(kBanner);
    log(levels::info, kExportStartUpTag, "Lumivant export starting");

    // The device manager compiles the first renders' kernels of the product's look.
    startHeadlessServices([] { return State::defaults(); });
}

ExportDevice openDevice() {
    GpuDeviceManager& devices = DeviceManager::instance();
    if (devices.devices().empty()) {
        throw ExportFailure(kNoFilmRender, "no OpenCL device: install an OpenCL driver (e.g. pocl-opencl-icd)");
    }
    if (!devices.hasSavedDevice()) {
        devices.ensureDevice();
    }
    devices.waitForPreparation(); // the export has no window to stay responsive: it waits here
    // A failed preparation (the driver's folder full, say) already knows why; the program's build
    // below would only fail after it, for the same cause, in the driver's words.
    if (const std::string failure = devices.lastPreparation().failure; !failure.empty()) {
        throw ExportFailure(kNoFilmRender, failure);
    }
    ExportDevice device;
    device.label = devices.devices().at(static_cast<std::size_t>(devices.savedDeviceIndex())).label;
    device.queue = devices.commandQueue();
    if (device.queue == nullptr) {
        throw ExportFailure(kNoFilmRender, "no command queue on the OpenCL device " + device.label);
    }

    // The first kernel makes the program for the device, from the binary cache when it can.
    try {
        const Function first(device.queue, Rgba2Texture::default_kernel, true, {});
    } catch (const std::exception& e) {
        throw ExportFailure(kNoFilmRender, std::string("the OpenCL program could not be made: ") + e.what());
    }
    const opencl::ProgramStats stats = opencl::program_stats();
    device.programFromCache = stats.binary_loads > 0 && stats.source_builds == 0;
    device.driverKeepsKernels = !opencl::uses_binary_cache(opencl::Context(device.queue).device());
    device.kernelsCompiled = devices.lastPreparation().compiledKernels;

    IccManager::instance();
    log(levels::info, kExportStartUpTag, "Started on", device.label);
    return device;
}

} // namespace lumivant::export_timing
