// lumivant-export: one image file through the film pipeline to a JPEG, as one process, with the
// time of each stage, so that a whole export can be timed beside other editors' command-line
// exports and each stage's share is visible.
//
//   lumivant-export [--preset FILE.lvpreset] [--repeat N] [--host-borders] [--kernel-times] INPUT OUTPUT.jpg
//
// INPUT is a TIFF, JPEG, PNG or camera raw (DNG) file, decoded at full size. The look is the
// product defaults with the film switched on, or the preset's state. The user's settings,
// profile folders and caches are used as the application uses them; no user file is changed (the
// program binary and profile caches may be filled, the log is appended to).
//
// Standard error gets one line per stage, "stage <name> <milliseconds>", in road order: startup,
// load (the first run's decode starts before the device is opened and goes on beside it: its time
// is the wait after the start-up, its note the whole decode), look (the wait after the load for the
// look's film, prepared beside it as the batch export does), working-space, upload, film, download, encode-write, run (load to write), total (the
// process so far); then "chain base: ...; post: ..." with the chain stages that ran. With
// --repeat N the road runs N times and each road stage shows its warm median beside the first run.
// A road stage's line ends with its first run's fresh memory in brackets: the large buffers it
// mapped (zeroed by the kernel on their first write) and the process's page faults in it.
// --host-borders takes the earlier road, for comparison: the decoded image converted to float on
// the host and the result read back as floats and converted to 8 bits on the host.
// --kernel-times waits for each of the film's kernels and prints, after the chain, one line per
// kernel, "kernel <name> <ms> (<launches>)", summed over its launches in the last run (the
// waits take their own time: the film stage is then a little longer).
//
// Exit codes: 0 written; 2 bad input (missing or undecodable input, unknown option, missing or
// unreadable preset); 3 no film render (no OpenCL device, program or GPU error, film profile not
// installed, an image larger than the device takes or memory that ran out, each named as what it
// is); 4 the output cannot be written. Nothing is left at the output path on failure.
//
// The stages stand beside the batch export's steps so each is timed on its own: the look built
// here instead of the editing session's state, the decoded pixels read by the first kernel where
// they lie (imaging/DeviceConversions.h) with the working space's cube, a new processor::Film on
// one command queue completed with clFinish, the last kernel writing the 8-bit pixels save_image
// encodes.
#include "ExportFailure.h"
#include "ExportLoad.h"
#include "ExportLook.h"
#include "ExportOptions.h"
#include "ExportRoad.h"
#include "ExportStartUp.h"
#include "LookPreparation.h"
#include "StageReport.h"
#include "app/Settings.h"
#include "gpu/opencl/DriverEnvironment.h"
#include "processor/RoadLook.h"
#include "profiles/XmpToolkit.h"

#include <QCoreApplication>

#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace {

using namespace lumivant::export_timing;

void report(const std::string& line) { std::cerr << line << std::endl; }

int fail(const std::string& message, int code) {
    report("lumivant-export: " + message);
    return code;
}

} // namespace

int main(int argc, char** argv) {
    const std::uint64_t processStart = steadyNowNs();
    ExportOptions options;
    try {
        options = parseExportOptions(argc, argv);
        if (options.help) {
            std::cout << kUsage << std::endl;
            return kExported;
        }
        requireReadableFile(options.input, "the input");
        if (!options.preset.empty()) {
            requireReadableFile(options.preset, "the preset");
        }
    } catch (const ExportFailure& failure) {
        return fail(failure.what(), failure.code());
    }

    // The driver's folder and compile method are set before any thread can read the environment.
    lumivant::opencl::prepare_driver_environment();
    lumivant::xmp::ensureToolkitInitialised();
    QCoreApplication::setApplicationName(QStringLiteral("Lumivant"));
    QCoreApplication application(argc, argv);
    bool written = false;
    try {
        // The look is settled before the device: a refusal costs no program build.
        startServices();
        lumivant::State look = exportLook(options.preset);
        const LookPreparation preparation(look); // before the device manager is made
        const bool prefer16bit = lumivant::Settings::instance().system.prefer16BitProcessing.get();
        // The decode needs no device: it runs beside the device's opening. A failure of both is
        // told as the device's, as when the load came after it.
        EarlyLoad early(options.input, prefer16bit, lumivant::processor::road_look(look));
        const ExportDevice device = openDevice();
        const std::string kernels = device.kernelsCompiled > 0
                                        ? std::to_string(device.kernelsCompiled) + " kernels compiled into the driver's cache"
                                        : "kernels from the driver's cache";
        const std::string program = device.driverKeepsKernels ? "program built from source, " + kernels
                                    : device.programFromCache ? "program from the binary cache"
                                                              : "program built from source";
        report(stageLine(Stage{"startup", millisecondsSince(processStart), program + ", device " + device.label}, {}));

        ExportRoad road(device.queue, std::move(look), options.input, options.output, prefer16bit,
                        options.hostBorders, options.kernelTimes);
        std::vector<StageList> runs;
        for (int i = 0; i < options.repeat; ++i) {
            runs.push_back(road.run(i == 0 ? &early : nullptr));
            written = true;
        }
        for (const std::string& line : roadLines(runs)) {
            report(line);
        }
        report(stageLine(Stage{"total", millisecondsSince(processStart), "in the process"}, {}));
        report("chain " + road.chain());
        for (const std::string& line : road.kernelLines()) {
            report(line);
        }
        return kExported;
    } catch (const ExportFailure& failure) {
        if (written) {
            // A later run failed: the file an earlier run wrote does not stand for a success.
            std::error_code ignored;
            std::filesystem::remove(options.output, ignored);
        }
        return fail(failure.what(), failure.code());
    } catch (const std::exception& e) {
        return fail(std::string("unexpected failure: ") + e.what(), 1);
    }
}
