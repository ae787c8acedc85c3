#pragma once
// What a document renderer tells its owner (the editing session): a picture step has finished.
// Every call comes on one of the renderer's job threads, with the renderer, while the renderer
// lives. A listener copies what it needs or posts to the GUI thread; it must not block on the GUI
// thread (which may be waiting for the renderer to end) and must not keep the renderer's last
// owner on the job thread.
namespace lumivant {

class Renderer;

class RendererListener {
public:
    virtual ~RendererListener() = default;

    // A new prepared image (and thumbnail) exists, or the load failed: the prepared size is then
    // the last load's, empty for the renderer's first.
    virtual void onSourcePrepared(Renderer& renderer) = 0;
    // After every viewport source picture step, whether or not it stored a picture.
    virtual void onViewportSourceReady(Renderer& renderer) = 0;
    // After every viewport processed picture step, whether or not it stored a picture.
    virtual void onViewportProcessedReady(Renderer& renderer) = 0;
    // After every full-frame source picture step.
    virtual void onFullSourceReady(Renderer& renderer) = 0;
    // After every full-frame film step.
    virtual void onFullProcessedReady(Renderer& renderer) = 0;
};

} // namespace lumivant
