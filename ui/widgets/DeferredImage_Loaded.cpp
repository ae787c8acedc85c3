#include "ui/widgets/DeferredImage_Loaded.h"

#include "ui/widgets/ThumbnailLoad.h"

#include "app/Log.h"
#include "imaging/FileKinds.h"
#include "imaging/ImageDataCache.h"
#include "session/ThumbnailLoadJobs.h"

#include <exception>

namespace lumivant {

namespace {

std::atomic<int> loadsInFlight{0};

constexpr int kRasterPollMs = 30;
constexpr int kRawPollMs = 200;

// Whether some of the widget lies inside the rectangle of each of its ancestors: on screen unless
// covered. Unlike visibleRegion() it does not pass over the siblings, which in a list are every
// other cell, at every tick of every cell.
bool reachesTheScreen(const QWidget& widget) {
    if (!widget.isVisible()) {
        return false;
    }
    QRect area = widget.rect();
    for (const QWidget* w = &widget; !w->isWindow() && w->parentWidget() != nullptr; w = w->parentWidget()) {
        area.translate(w->pos());
        area &= w->parentWidget()->rect();
        if (area.isEmpty()) {
            return false;
        }
    }
    return true;
}

} // namespace

DeferredImage_Loaded::DeferredImage_Loaded(std::string path, const Config& config)
    : DeferredImage(config), path_(std::move(path)) {
    connect(&timer_, &QTimer::timeout, this, &DeferredImage_Loaded::startLoad);
    reload();
}

DeferredImage_Loaded::~DeferredImage_Loaded() {
    async_->alive.store(false);
    timer_.stop();
}

int DeferredImage_Loaded::activeLoads() { return loadsInFlight.load(); }

void DeferredImage_Loaded::reload() {
    if (!result_.image.empty()) {
        ImageDataCache::instance().remove(path_);
    }
    result_ = PreviewImage();
    ++async_->generation;
    timer_.setInterval(isRawFile(path_) ? kRawPollMs : kRasterPollMs);
    waiting_ = true;
    if (isVisible()) {
        timer_.start();
    }
}

void DeferredImage_Loaded::showEvent(QShowEvent* event) {
    DeferredImage::showEvent(event);
    if (waiting_) {
        timer_.start();
    }
}

void DeferredImage_Loaded::hideEvent(QHideEvent* event) {
    DeferredImage::hideEvent(event);
    timer_.stop();
}

void DeferredImage_Loaded::startLoad() {
    if (!reachesTheScreen(*this)) {
        return;
    }
    // Read before this load adds itself: a load still starts at exactly the maximum.
    if (loadsInFlight.load() > kMaxParallelLoads) {
        return;
    }
    if (async_->running.load()) {
        return;
    }
    timer_.stop();
    waiting_ = false;
    async_->running.store(true);
    const std::int64_t generation = async_->generation.load();
    ++loadsInFlight;

    const qreal ratio = devicePixelRatioF();
    ThumbnailLoadJob job;
    job.path = path_;
    job.width = static_cast<int>(width() * ratio);
    job.height = static_cast<int>(height() * ratio);
    job.cover = config().cover;
    if (useEditSettings) {
        job.editSettings = editSettings;
    }
    job.isRaw = isRawFile(path_);
    job.projectEntryId = projectEntryId;

    // Counted by the quit path, which waits for the load before the catalog goes.
    thumbnailLoadJobs().start([this, job = std::move(job), async = async_, generation] {
        PreviewImage result;
        try {
            result = runThumbnailLoad(job);
        } catch (const std::exception& e) {
            log(levels::warning, "[Thumbuilder]", "Failed to load image for preview:", job.path, e.what());
            result = PreviewImage();
            result.loadFailed = true;
        }
        postWhileAlive(async, [this, generation, result = std::move(result)]() mutable {
            handleResult(generation, std::move(result));
        });
        async->running.store(false);
        --loadsInFlight;
    });
}

void DeferredImage_Loaded::handleResult(std::int64_t generation, PreviewImage result) {
    if (!isCurrent(*async_, generation, timer_)) {
        waiting_ = true; // the timer restarted, to load the current generation
        if (!isVisible()) {
            timer_.stop();
        }
        return;
    }
    result_ = std::move(result);
    const ErrorStatus status = !result_.loadFailed ? NoError : result_.fileMissing ? NotFound : LoadFailed;
    setImage(result_.image, status);
}

} // namespace lumivant
