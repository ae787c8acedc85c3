#pragma once
// The least start-up the export road needs, in the application's order and over the user's own
// folders, without changing any of the user's files.
#include <cstddef>
#include <string>

namespace lumivant::export_timing {

struct ExportDevice {
    const void* queue = nullptr;   // a command queue of the chosen device
    std::string label;             // the device manager's label of it
    bool programFromCache = false; // the embedded program came from the binary cache
    bool driverKeepsKernels = false; // the driver caches compiled kernels, so no binary cache is used
    // Kernels the driver compiled at this start for the first renders (its cache did not hold them).
    std::size_t kernelsCompiled = 0;
};

// The first half, in the application's order: log, settings (read only), patch and gate
// repositories, the film-profile catalogue, the product's default look for the device's first
// renders. Needs a QCoreApplication.
void startServices();

// The second half: the OpenCL device as the device manager chooses it (the saved one, else the
// best) and prepares it (its first renders' kernels compiled where the driver's cache lacks them),
// the embedded program and the ICC registry. Throws ExportFailure(kNoFilmRender) without a
// device or program.
ExportDevice openDevice();

} // namespace lumivant::export_timing
