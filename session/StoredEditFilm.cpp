#include "session/StoredEditFilm.h"

#include "session/Renderer.h"
#include "session/RendererListener.h"

#include <condition_variable>
#include <mutex>
#include <utility>

namespace lumivant {

// What the renderer's job threads tell the wait. The picture is read from the renderer before the
// lock is taken: the renderer's own locks are never taken under it.
struct StoredEditFilm::News : RendererListener {
    std::mutex mutex;
    std::condition_variable_any changed;
    QImage picture;
    bool noImage = false;

    void onSourcePrepared(Renderer& renderer) override {
        // A renderer's first load that prepared nothing gave no image.
        if (!renderer.preparedSize().empty()) return;
        std::lock_guard lock(mutex);
        noImage = true;
        changed.notify_all();
    }
    void onFullProcessedReady(Renderer& renderer) override {
        QImage whole = renderer.currentWholeFilmPicture().image;
        if (whole.isNull()) return; // a newer prepared image is on its way: its frame follows
        std::lock_guard lock(mutex);
        picture = std::move(whole);
        changed.notify_all();
    }
    void onViewportSourceReady(Renderer&) override {}
    void onViewportProcessedReady(Renderer&) override {}
    void onFullSourceReady(Renderer&) override {}
};

StoredEditFilm::StoredEditFilm(const MakeRenderer& makeRenderer, const EditSettings& edit)
    : news_(std::make_shared<News>()), renderer_(makeRenderer(news_)) {
    renderer_->setEditSettings(edit);
}

StoredEditFilm::~StoredEditFilm() {
    renderer_->stop();
    renderer_.reset(); // waits for its jobs
}

QImage StoredEditFilm::wait(std::stop_token stop) {
    QImage picture;
    {
        std::unique_lock lock(news_->mutex);
        news_->changed.wait_for(lock, stop, kLimit, [&] { return !news_->picture.isNull() || news_->noImage; });
        picture = std::exchange(news_->picture, QImage());
    }
    renderer_->stop();
    return picture;
}

} // namespace lumivant
