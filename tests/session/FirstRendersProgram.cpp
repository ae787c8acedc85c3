// A start on the device in a process of its own, run by FirstRendersTest.cpp with the driver's
// kernel cache folder (POCL_CACHE_DIR) and the data home it gives, so that the folder is the one
// the OpenCL platform reads when it loads: start-up's part for the session (as
// StartedSessionProcess.h) with the device manager's preparation, watching for its wait window;
// then an opened image's first renders as the editor makes them (the viewport and the full frame
// of the look an image opens with and of that look with the film on, each converted for the
// display, with the histogram inspector's count of the frame; every branded preset applied to a
// small picture and filmed for its cell in the presets list, toned down as the list's thumbnails
// are, film damage with its random patch counts included) and the export's road, of 8- and of
// 16-bit pixels (a 16-bit TIFF's or a raw file's, as the export decodes them). While the
// manager prepares the device, a timer asks what a browser cell's render timer asks
// (RenderState::isReady), as the application's event loop runs it. Prints one line per fact:
//   manager-made-before-preparation <0|1: making the manager returned before the preparation ended>
//   wait-window <0|1>
//   wait-window-after <0|1: the window was still up once the preparation had ended>
//   asked-while-preparing <times the timer asked before the preparation ended>
//   ready-while-preparing <times it was told ready then>
//   no-gpu-message <0|1: the user was told there is no GPU>
//   kernels-at-ready <compiled kernel files in the driver's folder once the first picture can be filmed>
//   kernels-after-preparation <the same, once every kernel compiler has ended>
//   kernels-after-first-renders <the same, after the renders>
// Exit code 0 when every render ran.
#include "app/AppStatus.h"
#include "app/Paths.h"
#include "app/ServiceConnections.h"
#include "gpu/opencl/Program.h"
#include "imaging/DeviceConversions.h"
#include "imaging/DisplayPicture.h"
#include "imaging/ImageConversions.h"
#include "profiles/CoreAssetsManager.h"
#include "profiles/User.h"
#include "profiles/XmpToolkit.h"
#include "session/DeviceManager.h"
#include "session/InspectorCount.h"
#include "session/LumivantProcessor.h"
#include "session/RenderState.h"
#include "session/SessionServices.h"
#include "state/State.h"
#include "state/presets/PresetFile.h"
#include "ui/GpuCompileDialog.h"
#include "ui/lists/PresetList.h"
#include "tools/profile_tool/ProfileSet.h"

#include "support/GpuTestEnvironment.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <opencv2/core.hpp>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

using namespace lumivant;
namespace fs = std::filesystem;

namespace {

// Compiled kernels are shared objects below the driver's folder.
std::size_t compiledKernels() {
    std::size_t count = 0;
    std::error_code error;
    for (fs::recursive_directory_iterator it(std::getenv("POCL_CACHE_DIR"), error), end; !error && it != end;
         it.increment(error)) {
        count += it->path().extension() == ".so" ? 1 : 0;
    }
    return count;
}

// A photo-sized picture as a decoder gives it: 8-bit BGR with some structure.
cv::Mat decoded(int width, int height) {
    cv::Mat picture(height, width, CV_8UC3);
    cv::randu(picture, cv::Scalar::all(0), cv::Scalar::all(255));
    return picture;
}

// The renderer's film runs and their display conversion: the visible rectangle's float RGBA input
// filmed and made 8-bit BGR on the host (Renderer::filmProcess), or the whole frame's 8-bit pixels
// filmed and made 8-bit BGR on the device (Renderer::filmFrame); then the display's picture.
// With the whole frame, the histogram inspector's count of it (open by default).
bool editorRender(const void* queue, State look, const cv::Mat& bgr, bool viewport) {
    LumivantProcessor processor;
    if (viewport) {
        processor.makeInput(toFloatRGBA(bgr));
        processor.processViewport(look, queue, bgr.cols * 2, bgr.rows * 2, 0.25f, 0.25f, 0.5f, 0.5f, bgr.cols,
                                  bgr.rows);
        return !displayPicture(toBGR8(processor.output())).isNull();
    }
    processor.setSourcePixels(bgr);
    if (!processor.process(look, queue, false) || !countForInspector(bgr, look, queue).has_value()) {
        return false;
    }
    return !displayPicture(processor.outputBGR(queue)).isNull();
}

// A preset cell's render (RenderState's job): the film of the cell-sized picture, read back.
bool thumbnailRender(const void* queue, State look, const cv::Mat& bgr) {
    LumivantProcessor processor;
    processor.setInput(toFloatRGBA(bgr));
    return processor.process(look, queue, true) && !processor.output().empty();
}

// BatchProcessor::processImage's road for an sRGB JPEG.
bool exportRender(const void* queue, State look, const cv::Mat& bgr) {
    LumivantProcessor processor;
    processor.setSourceTexture(decodedToTexture(queue, bgr));
    look.enabled = true;
    return processor.process(look, queue, false) && !textureToBGR(queue, processor.outputTexture()).empty();
}

} // namespace

int main(int argc, char** argv) {
    xmp::ensureToolkitInitialised();
    QApplication app(argc, argv);
    opencl::set_program_cache_dir(test::gpuProgramCacheDir());
    const std::string folder = std::make_shared<platform::User>(paths::bundleIdV7(), 14)->userDataFolder();
    if (const Error installed = tools::installProfileSet(LUMIVANT_FILM_PROFILES_DIR, folder); !installed.ok()) {
        std::cerr << "profile set: " << installed.message() << std::endl;
        return 2;
    }
    bool waitWindow = false;
    int askedWhilePreparing = 0;
    int readyWhilePreparing = 0;
    GpuDeviceManager* preparing = nullptr;
    const auto waitWindowUp = [] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<GpuCompileDialog*>(widget) != nullptr && widget->isVisible()) {
                return true;
            }
        }
        return false;
    };
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        waitWindow = waitWindow || waitWindowUp();
        // Asked before the preparation's end is read: the end read after a "not ready" answer
        // may already have come, never the other way round.
        const bool ready = RenderState::instance().isReady();
        if (preparing != nullptr && !preparing->buildDone()) {
            ++askedWhilePreparing;
            readyWhilePreparing += ready ? 1 : 0;
        }
    });
    watch.start(5);
    connectServices();
    CoreAssetsManager::instance().init();
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
    }
    GpuDeviceManager& manager = DeviceManager::instance();
    const bool madeBeforePreparation = !manager.buildDone();
    preparing = &manager;
    while (!manager.buildDone()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents); // the watch wakes it
    }
    // The window's closing is posted before the preparation counts as ended.
    QCoreApplication::sendPostedEvents();
    const bool waitWindowAfter = waitWindowUp();
    const std::size_t kernelsAtReady = compiledKernels();
    // Kernel compilers may still compile the rest of the first renders' kernels.
    manager.waitForPreparation();
    if (!manager.hasSavedDevice() || !AppStatus::instance().canProcess()) {
        std::cerr << "no OpenCL device to process on" << std::endl;
        return 3;
    }
    watch.stop();
    std::cout << "manager-made-before-preparation " << (madeBeforePreparation ? 1 : 0) << "\n"
              << "wait-window " << (waitWindow ? 1 : 0) << "\n"
              << "wait-window-after " << (waitWindowAfter ? 1 : 0) << "\n"
              << "asked-while-preparing " << askedWhilePreparing << "\n"
              << "ready-while-preparing " << readyWhilePreparing << "\n"
              << "no-gpu-message " << (AppStatus::instance().noGpuMessageShown() ? 1 : 0) << "\n"
              << "kernels-at-ready " << kernelsAtReady << "\n"
              << "kernels-after-preparation " << compiledKernels() << std::endl;

    const State opened = SessionServices::productState();
    State filmed = opened;
    filmed.film.enabled = true;
    CoreAssetsManager::instance().applyProfiles(filmed);
    const cv::Mat photo = decoded(1200, 800);
    bool ran = true;
    {
        const CommandQueueLease queue;
        for (const State& look : {opened, filmed}) {
            ran = editorRender(queue.get(), look, photo, true) && ran;
            ran = editorRender(queue.get(), look, photo, false) && ran;
        }
        ran = exportRender(queue.get(), filmed, photo) && ran;
        cv::Mat photo16;
        photo.convertTo(photo16, CV_16U, 257.0);
        ran = exportRender(queue.get(), filmed, photo16) && ran;
        const cv::Mat applied = decoded(300, 200);
        // The presets list's cells film the preset's State toned down for their size.
        const int side = PresetList::kSmallCell.width();
        const cv::Mat cell = decoded(side, side);
        for (const auto& file : fs::directory_iterator(LUMIVANT_BRANDED_PRESETS_DIR)) {
            PresetEntry preset;
            if (!preset_file::read(preset, file.path().string())) {
                std::cerr << "unreadable preset " << file.path() << std::endl;
                return 5;
            }
            CoreAssetsManager::instance().applyProfiles(preset.state);
            ran = editorRender(queue.get(), preset.state, applied, false) && ran;
            State thumbnail = preset.state;
            RenderState::scaleStateForThumbnail(thumbnail);
            ran = thumbnailRender(queue.get(), thumbnail, cell) && ran;
        }
    }
    std::cout << "kernels-after-first-renders " << compiledKernels() << std::endl;
    return ran ? 0 : 4;
}
