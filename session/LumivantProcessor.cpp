#include "session/LumivantProcessor.h"

#include "app/Log.h"
#include "gpu/Command.h"
#include "gpu/HostTexture.h"
#include "gpu/LaunchPriority.h"
#include "gpu/MemoryPool.h"
#include "gpu/ResourceFailure.h"
#include "gpu/TextureHolder.h"
#include "gpu/ViewPortHolder.h"
#include "imaging/DeviceConversions.h"
#include "processor/ChainRules.h"
#include "processor/Film.h"
#include "processor/RgbaTransfer.h"
#include "profiles/CoreAssetsManager.h"
#include "profiles/User.h"
#include "session/DeviceManager.h"
#include "session/ProcessingStatus.h"
#include "session/ProfileLoadNotice.h"
#include "state/State.h"

#include <CL/cl.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

namespace lumivant {

namespace {
constexpr std::string_view kProcessTag = "[Lum Proc]";
constexpr std::string_view kTextureTag = "[Image Proc]";
constexpr const char* kMemoryErrorText = "A memory allocation error has occurred. It appears that you are trying to "
                                         "work with an image that is too large for your hardware to handle.";

// Device memory the image needs could not be had: an image too large for the device, not a
// broken device, so it stops this run only.
bool isAllocationFailure(const std::exception& e) {
    return dynamic_cast<const texture::memory_exception*>(&e) != nullptr ||
           resource_failure_of(e) != ResourceFailure::none ||
           std::string_view(e.what()).find("could not be allocated") != std::string_view::npos;
}

// An allocation failure is reported as the memory error; any other failure as the GPU error with
// `otherText`.
void reportFailure(const std::exception& e, const char* otherText) {
    if (isAllocationFailure(e)) {
        ProcessingStatus::reportMemoryError(kMemoryErrorText);
    } else {
        ProcessingStatus::reportGpuError(otherText);
    }
}

void reportTextureFailure(const std::exception& e) { reportFailure(e, kMemoryErrorText); }

// Blocks until everything queued has run. The queue is in order, so this is the one host wait of a
// run (no kernel reads and writes the same image for it).
void finishQueue(const void* commandQueue) {
    const cl_int status = clFinish(static_cast<cl_command_queue>(const_cast<void*>(commandQueue)));
    if (status != CL_SUCCESS) {
        throw std::runtime_error("Unable to wait for the command queue: " + std::to_string(status));
    }
}

// Keeps an image's pixels alive for a texture made over them.
std::shared_ptr<const void> pixelsOwner(const cv::Mat& image) { return std::make_shared<const cv::Mat>(image); }

} // namespace

cv::Size LumivantProcessor::largestImage(const void* commandQueue) {
    constexpr int unlimited = std::numeric_limits<int>::max();
    if (commandQueue == nullptr) return {unlimited, unlimited};
    CommandEncoder::Size limit;
    try {
        limit = Command(commandQueue, false).get_max_texture_size(TextureDesc::i2D);
    } catch (const std::exception& e) {
        log(levels::error, kTextureTag, "Failed to read the device's largest image:", e.what());
    }
    const auto side = [&](std::uint64_t length) { return length == 0 ? unlimited : static_cast<int>(std::min<std::uint64_t>(length, unlimited)); };
    return {side(limit.width), side(limit.height)};
}

LumivantProcessor::~LumivantProcessor() {
    // The device images go before the host images.
    source_.reset();
    destination_.reset();
}

void LumivantProcessor::setInput(const cv::Mat& image) { setImages(image.clone()); }

void LumivantProcessor::setSourceTexture(std::shared_ptr<TextureHolder> texture) {
    setImages(cv::Mat());
    sourcePixels_ = cv::Mat();
    sourceIsOwn_ = false;
    source_ = std::move(texture);
    destination_.reset();
    destinationOverOutput_ = false;
}

void LumivantProcessor::takeSourceTexture(std::shared_ptr<TextureHolder> texture) {
    setSourceTexture(std::move(texture));
    sourceIsOwn_ = true;
}

void LumivantProcessor::setSourcePixels(const cv::Mat& decoded) {
    const int type = decoded.type();
    if (!decoded.empty() && type != CV_8UC3 && type != CV_16UC3 && type != CV_8UC4 && type != CV_16UC4) {
        throw std::invalid_argument("The film's source pixels are 8- or 16-bit with 3 or 4 channels");
    }
    setImages(cv::Mat());
    sourcePixels_ = decoded;
    sourceIsOwn_ = true;
    source_.reset();
    destination_.reset();
    destinationOverOutput_ = false;
}

bool LumivantProcessor::startRun(State& state, const void* commandQueue) const {
    return (!input_.empty() || !sourcePixels_.empty() || source_) && startFilm(state, commandQueue);
}

bool LumivantProcessor::startFilm(State& state, const void* commandQueue) const {
    if (checkStatus_ && !ProcessingStatus::canProcess()) {
        return false;
    }
    if (commandQueue == nullptr) {
        // The device manager has logged why it had none to give.
        log(levels::error, kProcessTag, "Failed to film process", "no command queue");
        return false;
    }
    const auto& user = CoreAssetsManager::instance().user();
    state.film.profile.set_cache_dir_path(user->filmLutCacheFolder());
    state.film.profile.set_storage_dir_path(user->userDataFolder());
    GpuDeviceManager::applySharedMemorySetting();
    return true;
}

bool LumivantProcessor::process(State& state, const void* commandQueue, bool readBack) {
    const UnwrittenOutputCleared cleared(*this);
    // A background run waits before its setup too: its uploads would be queued ahead of the
    // canvas's kernels, and its host work would take the canvas's cores.
    if (!launch_priority::await_turn() || !startRun(state, commandQueue)) {
        return false;
    }
    const std::shared_ptr<Filter> film = makeFilm(commandQueue, state, nullptr, nullptr, nullptr, false);
    // A source made here of decoded pixels, or handed over for this run, is the processor's own:
    // where nothing reads it once the film has begun, the film works on it in place (a 24 MP frame:
    // 384 MB less at once, and as many fresh pages fewer for the system to zero).
    const bool inPlace = !readBack && sourceIsOwn_ && !processor::rules::reads_unprocessed_image(state);
    prepareTextures(commandQueue, readBack, inPlace);
    film->set_source(source_);
    film->set_destination(destination_);
    if (!runFilm(*film, commandQueue)) {
        return false;
    }
    return !readBack || prepareOutput(commandQueue);
}

void LumivantProcessor::prepareFilm(State state, const void* commandQueue) {
    if (!startFilm(state, commandQueue)) {
        return;
    }
    try {
        (void)makeFilm(commandQueue, state, nullptr, nullptr, nullptr, false);
    } catch (const std::exception&) {
        // The run's own film filter fails the same way; it is reported there, once.
    }
}

void LumivantProcessor::processViewport(State& state, const void* commandQueue, int imageWidth, int imageHeight,
                                        float x, float y, float width, float height, int outputWidth,
                                        int outputHeight) {
    const UnwrittenOutputCleared cleared(*this);
    if (!startRun(state, commandQueue)) {
        return;
    }
    prepareTextures(commandQueue);
    auto viewport = std::make_shared<ViewPortHolder>(
        ViewPortHolder::Pair{x, y}, ViewPortHolder::Pair{width, height},
        ViewPortHolder::Pair{static_cast<float>(imageWidth), static_cast<float>(imageHeight)},
        ViewPortHolder::Pair{static_cast<float>(outputWidth), static_cast<float>(outputHeight)});
    const std::shared_ptr<Filter> film = makeFilm(commandQueue, state, source_, destination_, viewport, true);
    if (runFilm(*film, commandQueue)) {
        prepareOutput(commandQueue);
    }
}

bool LumivantProcessor::runFilm(Filter& film, const void* commandQueue) {
    const bool texturesMade = source_ && destination_;
    try {
        if (!texturesMade) {
            throw std::runtime_error("the image's textures could not be allocated");
        }
        film.process(false);
        // On an export's queue what the film's stages gave back has served their later ones.
        MemoryPool::instance().finish_requests(commandQueue);
        if (launch_priority::superseded()) {
            // A stale run ended between two items; nothing of it is shown, and its owner asks
            // its scope.
            discardOutput(commandQueue);
            return false;
        }
    } catch (const std::exception& e) {
        // A missing texture was reported when its allocation failed. Memory that ran out for an
        // intermediate is this image's failure, not a broken device: later runs go on.
        if (texturesMade && resource_failure_of(e) != ResourceFailure::none) {
            ProcessingStatus::reportMemoryError(kMemoryErrorText);
        } else if (texturesMade) {
            ProcessingStatus::reportGpuError(ProcessingStatus::kGpuErrorText);
        }
        log(levels::error, kProcessTag, "Failed to film process", e.what());
        discardOutput(commandQueue);
        return false;
    }
    try {
        finishQueue(commandQueue);
    } catch (const std::exception& e) {
        ProcessingStatus::reportGpuError(ProcessingStatus::kGpuErrorText);
        log(levels::error, kProcessTag, "Failed to pass kernel", e.what());
        discardOutput(commandQueue);
        return false;
    }
    return true;
}

void LumivantProcessor::discardOutput(const void* commandQueue) {
    // A destination over the output may hold part of a failed run: the kernels already queued
    // finish first (their failure was reported), then the output is zeros again.
    if (commandQueue != nullptr) {
        clFinish(static_cast<cl_command_queue>(const_cast<void*>(commandQueue)));
    }
    output_.setTo(0);
    outputStale_ = false;
}

bool LumivantProcessor::prepareOutput(const void* commandQueue) {
    if (!destination_ || output_.empty() || commandQueue == nullptr) {
        clearUnwrittenOutput();
        return false; // nothing was made to read: an empty input, no queue, or a reported allocation failure
    }
    try {
        // With its device-buffer switch off the download reads the texture straight into the
        // output; its own default kernel name keeps it on that path.
        RgbaFromTexture download(commandQueue, output_.ptr<float>(), output_.total() * output_.elemSize(), destination_,
                                 false, false, RgbaFromTexture::default_kernel, true, {});
        outputStale_ = false;
        return true;
    } catch (const std::exception& e) {
        ProcessingStatus::reportGpuError(ProcessingStatus::kGpuErrorText);
        log(levels::error, kProcessTag, "Failed to prepare output buffer", e.what());
        discardOutput(commandQueue);
        return false;
    }
}

cv::Mat LumivantProcessor::outputBGR(const void* commandQueue) {
    if (!destination_ || commandQueue == nullptr) {
        return {};
    }
    try {
        return textureToBGR(commandQueue, destination_);
    } catch (const std::exception& e) {
        reportFailure(e, ProcessingStatus::kGpuErrorText);
        log(levels::error, kProcessTag, "Failed to prepare output buffer", e.what());
        return {};
    }
}

void LumivantProcessor::prepareTextures(const void* commandQueue, bool readBack, bool inPlace) {
    if (!source_) {
        if (input_.empty() && sourcePixels_.empty()) {
            return;
        }
        createSourceTexture(commandQueue);
        if (source_ && inPlace) {
            destination_ = source_;
            destinationOverOutput_ = false;
        } else if (source_ || !output_.empty()) {
            createDestinationTexture(commandQueue, readBack && !output_.empty());
        }
    } else if (inPlace) {
        destination_ = source_;
        destinationOverOutput_ = false;
    } else if (!destination_ || (!readBack && destinationOverOutput_)) {
        // A source given as a texture has no output image to lie over.
        createDestinationTexture(commandQueue, readBack && !output_.empty());
    }
}

void LumivantProcessor::createSourceTexture(const void* commandQueue) {
    try {
        if (!sourcePixels_.empty()) {
            // Read where they lie by the kernel that makes them float RGBA (nothing uploaded on a
            // device in host memory).
            source_ = decodedToTexture(commandQueue, sourcePixels_);
            return;
        }
        // Over the input's pixels where the device allows (no upload), else made from them in one
        // copy: staging them in a device buffer and writing the texture by a kernel made a
        // 1920 x 1080 viewport run five times slower on PoCL.
        TextureDesc desc;
        desc.width = static_cast<std::uint64_t>(input_.cols);
        desc.height = static_cast<std::uint64_t>(input_.rows);
        source_ = makeTextureOverHost(commandQueue, desc, input_.ptr<float>(), pixelsOwner(input_));
        if (!source_) {
            source_ = TextureHolder::Make(commandQueue, desc, input_.ptr<float>());
        }
    } catch (const std::exception& e) {
        reportTextureFailure(e);
        log(levels::error, kTextureTag, "Failed to create source texture");
        if (resource_failure_of(e) != ResourceFailure::none) {
            log(levels::error, kTextureTag, "The source image:", e.what());
        }
    }
}

void LumivantProcessor::createDestinationTexture(const void* commandQueue, bool overOutput) {
    destination_.reset();
    destinationOverOutput_ = false;
    try {
        // Over the output's pixels where the device allows: the film writes the output and the
        // read back copies nothing. Elsewhere the film filter writes every texel of it, so the
        // zero output is not uploaded (a wasted pass over the image and a device buffer as
        // large), and it comes from the queue's pool, so the next run of this size (each render
        // makes its own processor) allocates nothing for it.
        TextureDesc desc;
        desc.width = source_ ? source_->get_width() : static_cast<std::uint64_t>(output_.cols);
        desc.height = source_ ? source_->get_height() : static_cast<std::uint64_t>(output_.rows);
        if (overOutput) {
            destination_ = makeTextureOverHost(commandQueue, desc, output_.ptr<float>(), pixelsOwner(output_));
            destinationOverOutput_ = destination_ != nullptr;
        }
        if (!destination_) {
            destination_ = MemoryPool::instance().texture(commandQueue, desc);
        }
    } catch (const std::exception& e) {
        reportTextureFailure(e);
        log(levels::error, kTextureTag, "Failed to create destination texture", e.what());
    }
}

std::shared_ptr<Filter> LumivantProcessor::makeFilm(const void* commandQueue, const State& state,
                                                    std::shared_ptr<TextureHolder> source,
                                                    std::shared_ptr<TextureHolder> destination,
                                                    std::shared_ptr<ViewPortHolder> viewport, bool waitUntilCompleted) {
    auto film = std::make_shared<processor::Film>(commandQueue, state, std::move(source), std::move(destination),
                                                  std::move(viewport), waitUntilCompleted);
    reportUnloadedProfiles(*film);
    return film;
}

} // namespace lumivant
