#include "session/FirstRenders.h"

#include "gpu/Hash.h"
#include "gpu/TextureHolder.h"
#include "imaging/DeviceConversions.h"
#include "imaging/ImageConversions.h"
#include "profiles/CoreAssetsManager.h"
#include "session/InspectorCount.h"
#include "session/LumivantProcessor.h"
#include "session/RenderState.h"
#include "session/SessionServices.h"
#include "state/Json.h"
#include "state/State.h"

#include <fmt/format.h>
#include <opencv2/core.hpp>

#include <stdexcept>
#include <vector>

namespace lumivant {

namespace {

// Large enough for every stage to run (a viewport smaller than the film's smallest side is shown
// unfilmed), small enough to cost little beside the compiles.
constexpr int kWidth = 192;
constexpr int kHeight = 128;
// About the side of a preset's picture in the presets list.
constexpr int kCellSide = 123;

// A smooth colour ramp, decoded as the loaders give it (blue first).
cv::Mat decodedPicture(int depth, int width = kWidth, int height = kHeight) {
    const double top = depth == CV_16U ? 65535.0 : 255.0;
    cv::Mat picture(height, width, CV_MAKETYPE(depth, 3));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const cv::Scalar colour(top * x / (width - 1), top * y / (height - 1), top * (x + y) / (width + height));
            if (depth == CV_16U) {
                picture.at<cv::Vec3w>(y, x) = cv::Vec3w(cv::saturate_cast<ushort>(colour[0]),
                                                        cv::saturate_cast<ushort>(colour[1]),
                                                        cv::saturate_cast<ushort>(colour[2]));
            } else {
                picture.at<cv::Vec3b>(y, x) = cv::Vec3b(cv::saturate_cast<uchar>(colour[0]),
                                                        cv::saturate_cast<uchar>(colour[1]),
                                                        cv::saturate_cast<uchar>(colour[2]));
            }
        }
    }
    return picture;
}

// Film damage draws the patches of each kind six to a pass and the rest in one pass of their
// number, each number with a kernel of its own; a preset's count is random. Frozen kinds of 1 to 6
// patches launch all six.
void addDamageLooks(const State& filmed, std::vector<State>& looks) {
    State damaged = filmed;
    damaged.film_damage.enabled = true;
    damaged.film_damage.freeze = true;
    damaged.film_damage.amount_jitter = false;
    const std::vector<states::PatchState> kinds = damaged.film_damage.patches();
    if (kinds.empty()) {
        return;
    }
    for (int count = 1; count <= 6;) {
        State look = damaged;
        for (states::PatchState kind : kinds) {
            kind.enabled = count <= 6;
            kind.amount.value = count <= 6 ? static_cast<float>(count++) : 0.0f;
            look.film_damage.setPatch(kind);
        }
        looks.push_back(std::move(look));
    }
}

// The look an image without an edit opens with, then with the film and every effect the branded
// presets use switched on (their thumbnails render as soon as an image is open), then with film
// damage.
std::vector<State> firstLooks() {
    State plain = SessionServices::productState();
    State filmed = plain;
    filmed.enabled = true;
    filmed.film.enabled = true;
    filmed.print_options.enabled = true;
    filmed.grain_options.enabled = true;
    filmed.halation_options.enabled = true;
    filmed.bloom_options.enabled = true;
    filmed.vignette_options.enabled = true;
    filmed.expand.enabled = true;
    std::vector<State> looks{plain, filmed};
    addDamageLooks(filmed, looks);
    for (State& look : looks) {
        CoreAssetsManager::instance().applyProfiles(look);
    }
    return looks;
}

void require(bool ran, const char* road) {
    if (!ran) {
        throw std::runtime_error(std::string("the first renders' ") + road + " did not run");
    }
}

// The editor's runs: the visible rectangle, host pixels in and out (Renderer::filmProcess), then the
// whole frame, its 8-bit pixels in and out on the device (Renderer::filmFrame).
void editorRuns(const void* queue, State look, const cv::Mat& decoded) {
    const cv::Mat input = toFloatRGBA(decoded);
    {
        LumivantProcessor viewport;
        viewport.checkStatus(false);
        viewport.makeInput(input);
        // A failed run is logged and reported as every viewport run's is.
        viewport.processViewport(look, queue, kWidth, kHeight, 0.0f, 0.0f, 1.0f, 1.0f, kWidth, kHeight);
    }
    LumivantProcessor frame;
    frame.checkStatus(false);
    frame.setSourcePixels(decoded);
    require(frame.process(look, queue, false) && !frame.outputBGR(queue).empty(), "full-frame run");
    // The histogram inspector, open by default, films and counts each picture shown.
    require(countForInspector(decoded, look, queue, false).has_value(), "histogram count");
}

// A preset's picture in the presets list (RenderState's job): the look toned down for the cell,
// filmed on a cell-sized picture. Its effects' radii are then so small that the channels share one
// blur, which takes other kernels than the editor's blurs of the same effects.
void thumbnailRun(const void* queue, State look, const cv::Mat& cell) {
    RenderState::scaleStateForThumbnail(look);
    LumivantProcessor processor;
    processor.checkStatus(false);
    processor.setInput(toFloatRGBA(cell));
    require(processor.process(look, queue, true), "preset thumbnail run");
}

// The batch export's road (BatchProcessor::processImage): the decoded pixels read by the first
// kernel, the film, the 8-bit BGR pixels written by the last.
void exportRun(const void* queue, State look, const cv::Mat& decoded) {
    LumivantProcessor processor;
    processor.checkStatus(false);
    processor.setSourceTexture(decodedToTexture(queue, decoded));
    require(processor.process(look, queue, false), "export run");
    require(!textureToBGR(queue, processor.outputTexture()).empty(), "export's 8-bit pixels");
}

} // namespace

void launchFirstRenders(const void* commandQueue, const std::function<void()>& firstPictureLaunched) {
    const cv::Mat decoded8 = decodedPicture(CV_8U);
    const cv::Mat decoded16 = decodedPicture(CV_16U);
    const cv::Mat cell = decodedPicture(CV_8U, kCellSide, kCellSide);
    const std::vector<State> looks = firstLooks();
    editorRuns(commandQueue, looks.front(), decoded8);
    if (firstPictureLaunched) {
        firstPictureLaunched();
    }
    for (std::size_t i = 0; i < looks.size(); ++i) {
        const State& look = looks[i];
        if (i > 0) {
            editorRuns(commandQueue, look, decoded8);
        }
        thumbnailRun(commandQueue, look, cell);
        exportRun(commandQueue, look, decoded8);
        exportRun(commandQueue, look, decoded16);
    }
}

void launchLookRenders(const void* commandQueue, const State& look, const std::function<void()>& firstPictureLaunched) {
    exportRun(commandQueue, look, decodedPicture(CV_8U));
    if (firstPictureLaunched) {
        firstPictureLaunched();
    }
    exportRun(commandQueue, look, decodedPicture(CV_16U));
}

namespace {
constexpr const char* kLookKey = "look";
} // namespace

std::string lookDocument(const State& look) { return states::toJsonDocument(kLookKey, look); }

State fromLookDocument(const std::string& document) {
    State look;
    states::fromJsonDocument(document, kLookKey, look);
    State::resolveOutsideProfiles(look);
    return look;
}

std::string lookRendersName(const State& look) {
    return fmt::format("look renders 1 {:016x}", fnv1a_hash(lookDocument(look)));
}

} // namespace lumivant
