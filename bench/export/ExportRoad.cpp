#include "ExportRoad.h"

#include "ExportFailure.h"
#include "ExportLoad.h"
#include "FilmChainLine.h"
#include "TimedStage.h"
#include "gpu/Function.h"
#include "gpu/HostTexture.h"
#include "gpu/MemoryPool.h"
#include "gpu/ResourceFailure.h"
#include "gpu/TextureHolder.h"
#include "imaging/DeviceConversions.h"
#include "imaging/IccManager.h"
#include "imaging/ImageConversions.h"
#include "imaging/ImageWriter.h"
#include "imaging/WorkingSpace.h"
#include "processor/ChainRules.h"
#include "processor/Film.h"
#include "profiles/FilmProfileCache.h"
#include "processor/RgbaTransfer.h"
#include "processor/RoadLook.h"
#include "session/LumivantProcessor.h"

#include <CL/cl.h>
#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <future>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>

namespace lumivant::export_timing {

namespace {

// Each stage is timed to its completion on the device, not to its last enqueue.
void finish(const void* queue) {
    const cl_int status = clFinish(static_cast<cl_command_queue>(const_cast<void*>(queue)));
    if (status != CL_SUCCESS) {
        throw std::runtime_error(fmt::format("clFinish failed with OpenCL error {}", status));
    }
}

// Whatever the device throws ends the export: an image larger than the device takes or memory
// that ran out as what it is, anything else as a GPU error.
template <class Body> void onDevice(std::string_view stage, Body&& body) {
    try {
        body();
    } catch (const ExportFailure&) {
        throw;
    } catch (const std::exception& e) {
        if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) {
            throw ExportFailure(kNoFilmRender, fmt::format("the {} failed: out of memory on the host", stage));
        }
        if (resource_failure_of(e) != ResourceFailure::none) {
            throw ExportFailure(kNoFilmRender, fmt::format("the {} failed: {}", stage, e.what()));
        }
        throw ExportFailure(kNoFilmRender, fmt::format("GPU error during the {}: {}", stage, e.what()));
    }
}

// The launches of a film summed per kernel name, in the order of each name's first launch.
class KernelSums {
public:
    void add(const std::string& name, double ms) {
        auto found = std::find_if(sums_.begin(), sums_.end(), [&](const Sum& sum) { return sum.name == name; });
        if (found == sums_.end()) found = sums_.insert(sums_.end(), Sum{name});
        found->ms += ms;
        ++found->launches;
    }
    std::vector<std::string> lines() const {
        std::vector<std::string> lines;
        for (const Sum& sum : sums_) lines.push_back(fmt::format("kernel {} {:.1f} ({})", sum.name, sum.ms, sum.launches));
        return lines;
    }

private:
    struct Sum {
        std::string name;
        double ms = 0.0;
        int launches = 0;
    };
    std::vector<Sum> sums_;
};

// A film stage without its profile copies the image: that render is refused, never timed.
void requireFilmProfile(const processor::Film& film, const State& look) {
    if (!filmProfileRuns(film)) {
        const std::string path = look.film.profile.full_path();
        const std::string why = FilmProfileCache::instance().failure(path);
        throw ExportFailure(kNoFilmRender, "the film profile " + look.film.profile.id + " did not load from " + path +
                                               (why.empty() ? std::string() : " (" + why + ")") +
                                               "; the film stage would only copy");
    }
}

} // namespace

ExportRoad::ExportRoad(const void* queue, State look, std::string input, std::string output, bool prefer16bit,
                       bool hostBorders, bool kernelTimes)
    : queue_(queue), look_(std::move(look)), input_(std::move(input)), output_(std::move(output)),
      prefer16bit_(prefer16bit), hostBorders_(hostBorders), kernelTimes_(kernelTimes) {
    // As the batch export's queue: what a stage gives back serves the next, the peak stays what the
    // chain holds at once, and what is kept goes back with the device images.
    MemoryPool::instance().set_work_queue(queue_, true);
}

StageList ExportRoad::run(EarlyLoad* early) {
    StageList stages;

    // As the batch export: the look's film is prepared while the image loads, on the queue that
    // nothing else uses before the load is done.
    const std::uint64_t preparing = steadyNowNs();
    std::future<double> prepared = std::async(std::launch::async, [this, preparing] {
        LumivantProcessor preparer;
        preparer.checkStatus(false); // this program keeps no processing status
        preparer.prepareFilm(look_, queue_);
        return millisecondsSince(preparing);
    });

    LoadedImage image = early != nullptr ? early->take() : loadImage(input_, prefer16bit_, processor::road_look(look_));
    stages.push_back(std::move(image.stage));
    stages.push_back(timed("look", [&] {
        return fmt::format("the look's film prepared beside the load in {:.1f} ms", prepared.get());
    }));
    if (hostBorders_) {
        runWithHostBorders(stages, image.bgr, image.edit.source.icc_profile);
    } else {
        runWithDeviceBorders(stages, image.bgr, image.edit.source.icc_profile);
    }
    return stages;
}

void ExportRoad::runWithDeviceBorders(StageList& stages, cv::Mat& bgr, const std::string& profile) {
    const std::string working = IccManager::defaultProfileName();
    IccManager& icc = IccManager::instance();
    std::optional<CubeLookup> cube;
    stages.push_back(timed("working-space", [&] {
        onDevice("working-space", [&] {
            if (!workingSpaceCubeOnDevice(queue_, profile, icc, cube)) {
                throw ExportFailure(kBadInput, input_ + ": the colour conversion from " + profile + " failed");
            }
        });
        // As the batch export: converted by the upload's kernel, from the pair's cube made here.
        return cube ? profile + " to " + working + " on the device, in the upload's kernel"
                    : "in " + working + ", no conversion";
    }));

    std::shared_ptr<TextureHolder> source;
    stages.push_back(timed("upload", [&] {
        onDevice("upload", [&] {
            source = decodedToTexture(queue_, bgr, cube ? &*cube : nullptr);
            finish(queue_);
        });
        const double megabytes = static_cast<double>(bgr.total() * bgr.elemSize()) / 1e6;
        return fmt::format("{:.1f} MB read where decoded, RGBA float made by the first kernel", megabytes);
    }));

    // As the batch export: where nothing reads the unprocessed image again, the film works on the
    // source in place (a 24 MP image: 384 MB of fresh pages fewer).
    std::shared_ptr<TextureHolder> filmed = processor::rules::reads_unprocessed_image(look_) ? nullptr : source;
    stages.push_back(timed("film", [&] { return film(source, filmed); }));

    cv::Mat result;
    stages.push_back(timed("download", [&] {
        onDevice("download", [&] {
            // As the batch export: over the decoded pixels, which nothing reads any more.
            result = textureToBGR(queue_, filmed, CV_8U, std::move(bgr));
            // The device images go with the download, so their release is timed too.
            source.reset();
            filmed.reset();
            MemoryPool::instance().trim(queue_);
        });
        return std::string("8-bit BGR written by the last kernel over the decoded pixels, and release of the device "
                           "images");
    }));
    encode(stages, result);
}

void ExportRoad::runWithHostBorders(StageList& stages, cv::Mat& bgr, const std::string& profile) {
    cv::Mat rgba;
    const std::string working = IccManager::defaultProfileName();
    IccManager& icc = IccManager::instance();
    const bool converts = profileToConvertFrom(profile, icc) != nullptr;
    stages.push_back(timed("working-space", [&] {
        rgba = toFloatRGBA(bgr);
        bgr.release();
        // As the batch export did: converted on the device once uploaded.
        return converts ? profile + " to " + working + " on the device, timed in the upload"
                        : "in " + working + ", no conversion";
    }));

    std::shared_ptr<TextureHolder> source;
    stages.push_back(timed("upload", [&] {
        onDevice("upload", [&] {
            // As the processing bridge makes its source: over the pixels where the device allows.
            TextureDesc desc;
            desc.width = static_cast<std::uint64_t>(rgba.cols);
            desc.height = static_cast<std::uint64_t>(rgba.rows);
            source = makeTextureOverHost(queue_, desc, rgba.ptr<float>(), std::make_shared<const cv::Mat>(rgba));
            if (!source) {
                source = TextureHolder::Make(queue_, desc, rgba.ptr<float>());
            }
            if (!convertToWorkingSpaceOnDevice(queue_, source, profile, icc)) {
                throw ExportFailure(kBadInput, input_ + ": the colour conversion from " + profile + " failed");
            }
            finish(queue_);
        });
        return fmt::format("{:.1f} MB RGBA float", static_cast<double>(rgba.total() * rgba.elemSize()) / 1e6);
    }));

    cv::Mat result(rgba.rows, rgba.cols, CV_32FC4);
    std::shared_ptr<TextureHolder> filmed;
    stages.push_back(timed("film", [&] {
        onDevice("film", [&] {
            // As the bridge makes its destination: over the result's pixels where the device allows.
            filmed = makeTextureOverHost(queue_, source->get_desc(), result.ptr<float>(),
                                         std::make_shared<const cv::Mat>(result));
        });
        return film(source, filmed);
    }));

    rgba.release();
    stages.push_back(timed("download", [&] {
        onDevice("download", [&] {
            const RgbaFromTexture download(queue_, result.ptr<float>(), result.total() * result.elemSize(), filmed,
                                           false, false, RgbaFromTexture::default_kernel, true);
            finish(queue_);
            // The device images go with the download, so their release is timed too.
            source.reset();
            filmed.reset();
            MemoryPool::instance().trim(queue_);
        });
        return std::string("and release of the device images");
    }));
    encode(stages, result);
}

std::string ExportRoad::film(const std::shared_ptr<TextureHolder>& source, std::shared_ptr<TextureHolder>& filmed) {
    double construction = 0.0, run = 0.0, completion = 0.0;
    onDevice("film", [&] {
        std::uint64_t start = steadyNowNs();
        if (!filmed) {
            filmed = MemoryPool::instance().texture(queue_, source->get_desc());
        }
        processor::Film film(queue_, look_, source, filmed, nullptr, kernelTimes_);
        requireFilmProfile(film, look_);
        construction = millisecondsSince(start);
        KernelSums sums;
        if (kernelTimes_) {
            Function::set_launch_observer([&sums](const std::string& name, double ms) { sums.add(name, ms); });
        }
        start = steadyNowNs();
        film.process();
        MemoryPool::instance().finish_requests(queue_);
        run = millisecondsSince(start);
        if (kernelTimes_) {
            Function::set_launch_observer({});
            kernel_lines_ = sums.lines();
        }
        start = steadyNowNs();
        finish(queue_); // the processing bridge waits for the film the same way
        completion = millisecondsSince(start);
        chain_ = filmChainLine(film);
    });
    return fmt::format("construction {:.1f}, run {:.1f}, completion {:.1f}", construction, run, completion);
}

void ExportRoad::encode(StageList& stages, const cv::Mat& result) {
    stages.push_back(timed("encode-write", [&] {
        if (!save_image(result, output_)) {
            throw ExportFailure(kOutputFailed, output_ + ": the JPEG cannot be written there (the log says why)");
        }
        return std::string("8-bit JPEG");
    }));
}

} // namespace lumivant::export_timing
