#include "session/BatchProcessor.h"

#include "app/Log.h"
#include "app/Settings.h"
#include "gpu/MemoryPool.h"
#include "imaging/ColorToneTransform.h"
#include "imaging/DeviceConversions.h"
#include "imaging/FileKinds.h"
#include "imaging/IccManager.h"
#include "imaging/ImageConversions.h"
#include "imaging/ImageGeometry.h"
#include "imaging/ImageRoadMemory.h"
#include "imaging/ImageWriter.h"
#include "imaging/UniLoader.h"
#include "imaging/WorkingSpace.h"
#include "processor/RoadLook.h"
#include "profiles/CoreAssetsManager.h"
#include "session/DeviceManager.h"
#include "session/LumivantProcessor.h"
#include "state/SourceProfile.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace lumivant {

namespace fs = std::filesystem;

namespace {
constexpr std::string_view kBatchProcessorTag = "[Thumbuilder]";
constexpr const char* kErrorText = "Batch Process error";

// The image at full size as the editor's full frame starts from: loaded (16-bit where the
// preference and the file allow), cropped, raw tone for raw files; still in the profile the edit
// names. Throws when any step fails.
cv::Mat sourceImage(BatchJob& job) {
    EditSettings& edit = job.editSettings;
    // The loader names the file's own profile; a profile the edit chose stays, as on the canvas.
    const SourceSettings chosen = edit.source;
    cv::Mat image;
    {
        const std::unique_ptr<UniLoader> loader =
            UniLoader::create(job.path, &edit, false, Settings::instance().system.prefer16BitProcessing.get());
        loader->load();
        if (loader->error().ok()) {
            loader->decode();
        }
        image = loader->image();
        if (image.empty()) {
            const Error& why = loader->error();
            throw std::runtime_error("the image could not be read" + (why.ok() ? std::string() : ": " + why.message()));
        }
    }
    edit.source.icc_profile = sourceProfileOf(chosen, edit.source.icc_profile);
    if (edit.crop.enabled) {
        image = applyAllTransforms(image, edit.crop, true);
    }
    const ImageFileKind kind = imageFileKind(job.path);
    if (kind != kRasterFileKind) {
        const ToneSettings& tone = kind == kPlatformRawFileKind ? edit.apple_raw.tone : edit.lum_raw.tone;
        image = image.type() == CV_16UC3 ? imaging::adjustToneBGR16_LUT(image, tone)
                                         : imaging::adjustToneBGR_LUT(image, tone);
    }
    return image;
}

// The writer logs its own failure; the user hears the reason the folder gives.
bool writeImage(const cv::Mat& image, const std::string& path) {
    if (!save_image(image, path)) {
        throw std::runtime_error(folderWriteFailure(fs::path(path).parent_path().string()));
    }
    return true;
}

std::runtime_error conversionFailure(const BatchJob& job) {
    return std::runtime_error("the colour conversion from " + job.editSettings.source.icc_profile + " failed");
}

} // namespace

struct BatchProcessor::Run {
    explicit Run(BatchRequest r) : request(std::move(r)) {}
    BatchRequest request; // the worker alone touches the jobs; the count and folder never change
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> stopped{false};
    std::atomic<int> index{0};
    std::atomic<int> failed{0};
    mutable std::mutex failuresMutex;
    std::vector<BatchFailure> failures; // under failuresMutex; one more before `failed` counts it
};

BatchProcessor& BatchProcessor::instance() {
    static BatchProcessor processor;
    return processor;
}

BatchProcessor::~BatchProcessor() { waitForWorker(); }

void BatchProcessor::waitForWorker() { worker_.wait(); }

void BatchProcessor::start(const BatchRequest& request) {
    waitForWorker();
    if (std::any_of(request.jobs.begin(), request.jobs.end(), [](const BatchJob& job) { return job.withEdits; })) {
        DeviceManager::instance(); // made here, on the caller's thread, should this be its first use
    }
    run_ = std::make_shared<Run>(request);
    // The program leaving stops the run between images, as the user's stop does.
    worker_ = BackgroundWork::program().start("[Batch] export", [this, run = run_](std::stop_token stop) {
        const std::stop_callback leaving(stop, [&run] { run->stopRequested.store(true); });
        this->run(run);
    });
    if (!worker_.started()) run_->stopped.store(true);
}

void BatchProcessor::run(const std::shared_ptr<Run>& run) {
    GpuDeviceManager& devices = DeviceManager::instance();
    const bool anyEdits = std::any_of(run->request.jobs.begin(), run->request.jobs.end(),
                                      [](const BatchJob& job) { return job.withEdits; });
    // Only the film process needs a queue: a batch without edits runs without a device.
    const void* queue = anyEdits ? devices.commandQueue() : nullptr;
    // The batch's queue is a work queue: what a film stage gives back serves the later ones
    // without adding to the image's peak (what its chain holds at one time), and the next image
    // (seldom of this one's size) starts from nothing.
    if (queue != nullptr) {
        MemoryPool::instance().set_work_queue(queue, true);
    }
    const int count = static_cast<int>(run->request.jobs.size());
    run->index.store(0);
    while (run->index.load() < count) {
        BatchJob& job = run->request.jobs[static_cast<std::size_t>(run->index.load())];
        bool written = false;
        std::string why = "the image was not written";
        try {
            written = processImage(job, run->request.destinationDir, run->request.exportFormat, queue);
        } catch (const std::exception& e) {
            log(levels::error, kBatchProcessorTag, kErrorText, job.path, e.what());
            why = e.what();
        }
        if (queue != nullptr) {
            MemoryPool::instance().trim(queue);
        }
        if (!written) {
            {
                std::lock_guard lock(run->failuresMutex);
                run->failures.push_back({job.path, std::move(why)});
            }
            run->failed.fetch_add(1);
        }
        if (run->stopRequested.load()) {
            run->stopped.store(true);
            break;
        }
        run->index.fetch_add(1);
    }
    if (queue != nullptr) {
        MemoryPool::instance().set_work_queue(queue, false);
        devices.releaseCommandQueue(queue);
    }
}

bool BatchProcessor::processImage(BatchJob& job, const std::string& destinationDir, const std::string& exportFormat,
                                  const void* commandQueue) {
    // The look's film is prepared while the image loads (the first image of a look would otherwise
    // wait for its profile cubes after its load); the queue is the preparation's until it is done.
    std::future<void> prepared;
    BackgroundJob preparing;
    // Should the reservation or the load throw, the preparation is still waited for as this function goes.
    const struct WaitForPreparation {
        const BackgroundJob& job;
        ~WaitForPreparation() { job.wait(); }
    } waitForPreparation{preparing};
    if (job.withEdits && commandQueue != nullptr) {
        State look = job.editSettings.state;
        look.enabled = true;
        CoreAssetsManager::instance().applyProfiles(look);
        std::packaged_task<void()> task([look = std::move(look), commandQueue] {
            LumivantProcessor().prepareFilm(look, commandQueue);
        });
        prepared = task.get_future(); // broken when the program leaves before it starts
        preparing = BackgroundWork::program().start("[Batch] look preparation",
                                                    [task = std::move(task)](std::stop_token) mutable { task(); });
    }
    // The image's memory through the film, held until it is written; an image that does not fit
    // fails its job with the reason, and the next one goes on.
    auto memory =
        reserveImageRoad(job.path, ImageRoad::exportFile, Settings::instance().system.prefer16BitProcessing.get(),
                         job.withEdits ? processor::road_look(job.editSettings.state) : RoadLook{});
    if (!memory) throw std::runtime_error(memory.error().message());
    cv::Mat image = sourceImage(job);
    if (prepared.valid()) {
        prepared.get();
    }
    const std::string& profileName = job.editSettings.source.icc_profile;
    if (!job.withEdits) {
        if (!convertToWorkingSpace(image, profileName, IccManager::instance())) {
            throw conversionFailure(job);
        }
        return writeImage(toFloatRGBA(image), outputPath(job, destinationDir, exportFormat));
    }
    if (commandQueue == nullptr) {
        // The device manager has logged why; a black picture is not the image's export.
        throw std::runtime_error("no GPU command queue: the film process did not run");
    }
    // The decoded pixels go to the device as they are: the first kernel makes them float RGBA and
    // converts them into the working space (with the pair's cube) in one pass.
    std::optional<CubeLookup> cube;
    if (!workingSpaceCubeOnDevice(commandQueue, profileName, IccManager::instance(), cube)) {
        throw conversionFailure(job);
    }
    LumivantProcessor processor;
    processor.takeSourceTexture(decodedToTexture(commandQueue, image, cube ? &*cube : nullptr));
    State& state = job.editSettings.state;
    state.enabled = true;
    CoreAssetsManager::instance().applyProfiles(state);
    if (!processor.process(state, commandQueue, false)) {
        throw std::runtime_error("the film process did not run");
    }
    // The last kernel writes the 8-bit pixels the encoder reads, over the decoded ones where they
    // are alike and no longer read.
    return writeImage(textureToBGR(commandQueue, processor.outputTexture(), CV_8U, std::move(image)),
                      outputPath(job, destinationDir, exportFormat));
}

int BatchProcessor::currentIndex() const { return run_ ? run_->index.load() : 0; }

int BatchProcessor::jobCount() const { return run_ ? static_cast<int>(run_->request.jobs.size()) : 0; }

bool BatchProcessor::isFinished() const { return currentIndex() >= jobCount(); }

bool BatchProcessor::isStopped() const { return run_ && run_->stopped.load(); }

int BatchProcessor::failedCount() const { return run_ ? run_->failed.load() : 0; }

std::vector<BatchFailure> BatchProcessor::failures() const {
    if (!run_) return {};
    std::lock_guard lock(run_->failuresMutex);
    return run_->failures;
}

void BatchProcessor::requestStop() {
    if (run_) {
        run_->stopRequested.store(true);
    }
}

std::string BatchProcessor::destinationDir() const { return run_ ? run_->request.destinationDir : std::string(); }

std::string BatchProcessor::fileExtension(const std::string& exportFormat) {
    return exportFormat == "tiff" ? "tiff" : "jpg";
}

std::string BatchProcessor::outputPath(const BatchJob& job, const std::string& destinationDir,
                                       const std::string& exportFormat) {
    const std::string stem = fs::path(job.path).stem().string();
    const std::string extension = fmt::format(".{}", fileExtension(exportFormat));
    const fs::path folder(destinationDir);
    const auto taken = [](const fs::path& path) {
        std::error_code ec;
        return fs::exists(fs::symlink_status(path, ec)); // an unreadable name counts as free
    };
    fs::path candidate = folder / (stem + extension);
    for (int n = 1; taken(candidate); ++n) {
        candidate = folder / fmt::format("{}_{}{}", stem, n, extension);
    }
    return candidate.string();
}

} // namespace lumivant
