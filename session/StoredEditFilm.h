#pragma once
// A film picture of all of an image with an edit it is not open with, made by a renderer of its
// own: closing stores the picture of the edit as the catalog keeps it where the image's own edit
// holds what the catalog leaves out (the perspective), so that the image opened again first shows
// the edit it opens with. The renderer is given the edit on the GUI thread; the wait runs on a job
// and ends with the renderer's first film picture of all of the prepared image, a load that gave
// no image, the stop token, or the time limit.
//
//   auto film = std::make_shared<StoredEditFilm>(makeRenderer, storedEdit); // GUI thread
//   jobs.start([film](std::stop_token stop) { const QImage picture = film->wait(stop); ... });
#include "state/EditSettings.h"

#include <QImage>

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>

namespace lumivant {

class Renderer;
class RendererListener;

class StoredEditFilm {
public:
    // A renderer of the image that tells the listener.
    using MakeRenderer = std::function<std::shared_ptr<Renderer>(std::shared_ptr<RendererListener> listener)>;
    // A whole frame of the largest image on a slow machine takes seconds; one that never comes (no
    // device) ends the wait here.
    static constexpr std::chrono::seconds kLimit{120};

    // GUI thread: the renderer is made and given the edit.
    StoredEditFilm(const MakeRenderer& makeRenderer, const EditSettings& edit);
    // Any thread but the renderer's own jobs: waits for the renderer's jobs to end.
    ~StoredEditFilm();
    StoredEditFilm(const StoredEditFilm&) = delete;
    StoredEditFilm& operator=(const StoredEditFilm&) = delete;

    // The picture, in the display's profile as the canvas draws it; null when the file gave no
    // image, the token was raised or the limit passed. The renderer is stopped afterwards. Once.
    QImage wait(std::stop_token stop);

private:
    struct News;
    std::shared_ptr<News> news_;
    std::shared_ptr<Renderer> renderer_;
};

} // namespace lumivant
