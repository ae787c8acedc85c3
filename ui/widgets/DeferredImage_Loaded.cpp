#include "ui/widgets/DeferredImage_Loaded.h"

#include "ui/widgets/ThumbnailLoad.h"
#include "ui/widgets/ThumbnailLoadLane.h"

#include "app/BackgroundWork.h"
#include "app/Handover.h"
#include "app/Log.h"
#include "imaging/FileKinds.h"
#include "imaging/ImageDataCache.h"

#include <exception>
#include <stop_token>

namespace lumivant {

DeferredImage_Loaded::DeferredImage_Loaded(std::string path, const Config& config)
    : DeferredImage(config), path_(std::move(path)) {}

DeferredImage_Loaded::~DeferredImage_Loaded() {
    async_->alive.store(false);
    withdraw();
}

int DeferredImage_Loaded::activeLoads() { return static_cast<int>(BackgroundWork::program().loweredWork()); }

void DeferredImage_Loaded::reload() {
    if (!result_.image.empty()) {
        ImageDataCache::instance().remove(path_);
    }
    result_ = PreviewImage();
    wanted_ = true;
    withdraw();
    if (isVisible()) request();
}

void DeferredImage_Loaded::showEvent(QShowEvent* event) {
    DeferredImage::showEvent(event);
    // Asked on the next turn, if still shown: a cell shown and hidden in one go (a folder listed
    // just before the editor takes the window) costs no load.
    postTo(this, [this] {
        if (isVisible() && wanted_ && asked_.expired()) request();
    });
}

void DeferredImage_Loaded::hideEvent(QHideEvent* event) {
    DeferredImage::hideEvent(event);
    withdraw();
}

void DeferredImage_Loaded::withdraw() {
    if (const std::shared_ptr<BackgroundLane> lane = asked_.lock()) lane->cancel(this);
    asked_.reset();
}

void DeferredImage_Loaded::request() {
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

    const std::shared_ptr<BackgroundLane> lane = ThumbnailLoadLane::of(*this);
    // A newer request of this cell, its withdrawal or the program leaving raise the token: the
    // load then starts no more, and its result is dropped on the GUI thread.
    const bool posted = lane->post(this, [this, job = std::move(job), async = async_](std::stop_token stop) {
        if (stop.stop_requested()) return;
        PreviewImage result;
        try {
            result = runThumbnailLoad(job);
        } catch (const std::exception& e) {
            log(levels::warning, "[Thumbuilder]", "Failed to load image for preview:", job.path, e.what());
            result = PreviewImage();
            result.loadFailed = true;
        }
        postWhileAlive(async, [this, stop, result = std::move(result)]() mutable {
            if (!stop.stop_requested()) handleResult(std::move(result));
        });
    });
    if (posted) asked_ = lane;
}

void DeferredImage_Loaded::handleResult(PreviewImage result) {
    withdraw(); // the lane forgets the answered request
    wanted_ = false;
    result_ = std::move(result);
    const ErrorStatus status = !result_.loadFailed ? NoError : result_.fileMissing ? NotFound : LoadFailed;
    setImage(result_.image, status);
}

} // namespace lumivant
