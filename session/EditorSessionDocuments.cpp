// The session's documents: opening images with their stored edits, making one current with its
// renderer, leaving it, and the renderer's calls.
#include "session/EditorSession.h"

#include "app/Handover.h"
#include "app/LargeMemory.h"
#include "app/Log.h"
#include "app/UIStateStore.h"
#include "gpu/MemoryPool.h"
#include "imaging/FileKinds.h"
#include "session/DocumentCaches.h"
#include "session/EditHistory.h"
#include "session/Renderer.h"
#include "session/RenderState.h"
#include "session/RendererListener.h"
#include "session/SessionServices.h"

#include <QCoreApplication>
#include <QFileSystemWatcher>

#include <chrono>
#include <exception>
#include <filesystem>
#include <utility>

namespace lumivant {

namespace {

constexpr const char* kEditorSessionDocumentsTag = "[Doc Renderer]";
// How often parked renderers are looked at: a stopped job ends within one step.
constexpr std::chrono::milliseconds kRetiredWatchInterval{100};

// Hands each call of a renderer to the session, which carries it to the GUI thread.
class SessionListener : public RendererListener {
public:
    explicit SessionListener(EditorSession& session) : session_(session) {}
    void onSourcePrepared(Renderer& renderer) override { session_.onSourcePrepared(renderer); }
    void onViewportSourceReady(Renderer& renderer) override { session_.onViewportSourceReady(renderer); }
    void onViewportProcessedReady(Renderer& renderer) override { session_.onViewportProcessedReady(renderer); }
    void onFullSourceReady(Renderer& renderer) override { session_.onFullSourceReady(renderer); }
    void onFullProcessedReady(Renderer& renderer) override { session_.onFullProcessedReady(renderer); }

private:
    EditorSession& session_;
};

std::shared_ptr<Renderer> makeRenderer(const std::string& path, std::int32_t mode,
                                       std::shared_ptr<RendererListener> listener) {
    return Renderer::Make(path, mode, std::move(listener));
}

// Two pointers to the same renderer: compared by owner, so that a renderer made at the address
// of a destroyed one is not taken for it.
bool sameRenderer(const std::weak_ptr<Renderer>& a, const std::shared_ptr<Renderer>& b) {
    return !a.owner_before(b) && !b.owner_before(a);
}

} // namespace

EditorSession::EditorSession()
    : previewJobs_(kEditorSessionDocumentsTag, "Preview job failed:"), releaseJobs_(kEditorSessionDocumentsTag, "Renderer release failed:"), rendererFactory_(makeRenderer), listener_(std::make_shared<SessionListener>(*this)),
      inbox_(std::make_unique<RendererInbox>(*this)) {
    retiredWatch_.setInterval(kRetiredWatchInterval);
    QObject::connect(&retiredWatch_, &QTimer::timeout, [this] { purgeRetiredRenderers(); });
}

EditorSession::~EditorSession() = default;

EditorSession::RendererFactory EditorSession::setRendererFactory(RendererFactory factory) {
    return std::exchange(rendererFactory_, factory ? std::move(factory) : RendererFactory(makeRenderer));
}

// --- Opening -------------------------------------------------------------------------------

// The edit the catalog keeps for the document, or nothing; inside a project an image opened
// without its project entry id takes the first the project lists for its path.
std::optional<EditSettings> EditorSession::storedEdit(Document& document) const {
    if (projectId_.empty()) {
        const std::optional<std::string> entryId = SessionServices::findEntryId(document.path);
        return entryId ? SessionServices::loadEntryEdit(*entryId) : std::nullopt;
    }
    if (document.projectEntryId.empty()) {
        if (!SessionServices::findEntryId(document.path)) return std::nullopt;
        for (const ProjectImage& image : SessionServices::listProjectEntries(projectId_)) {
            if (image.path == document.path && !image.projectEntryId.empty()) {
                document.projectEntryId = image.projectEntryId;
                return SessionServices::loadProjectEntryEdit(image.projectEntryId);
            }
        }
        return std::nullopt;
    }
    return SessionServices::loadProjectEntryEdit(document.projectEntryId);
}

void EditorSession::readFilmedPreview(Document& document) const {
    if (std::exchange(document.filmedPreviewRead, true) || !document.hasStoredEdit) return;
    const bool inProject = !projectId_.empty() && !document.projectEntryId.empty();
    QImage picture =
        storedFilmedPreview(document.path, inProject ? document.projectEntryId : std::string(), document.editSettings);
    if (picture.isNull()) return;
    document.filmedPreview = FilmedPreview{std::move(picture), document.editSettings};
    document.catalogPictureEdit = document.editSettings;
}

QImage EditorSession::storedFilmedPreview(const std::string& path, const std::string& projectEntryId,
                                          const EditSettings& edit) const {
    try {
        const bool inProject = !projectEntryId.empty();
        const std::optional<std::string> id =
            inProject ? std::optional<std::string>(projectEntryId) : SessionServices::findEntryId(path);
        if (!id) return {};
        for (const auto& [keptId, kept] : closedFilmedPreviews_) {
            if (keptId != *id) continue;
            if (QImage picture = filmed_preview::showing(kept, edit); !picture.isNull()) return picture;
            break;
        }
        // Every save of an edit clears the catalog's: one stored shows the stored edit.
        const std::optional<cv::Mat> stored = inProject
                                                  ? SessionServices::loadProjectEntryPreview(*id, filmed_preview::slot)
                                                  : SessionServices::loadEntryPreview(*id, filmed_preview::slot);
        return stored ? filmed_preview::fromStored(*stored) : QImage();
    } catch (const std::exception& e) {
        log(levels::error, kEditorSessionDocumentsTag, "Failed to read the stored preview of", path, e.what());
        return {};
    }
}

QImage EditorSession::currentFilmedPreview() const {
    const Document* document = currentDocument();
    return document != nullptr ? filmed_preview::showing(document->filmedPreview, document->editSettings) : QImage();
}

void EditorSession::openImages(const std::vector<std::string>& paths, const std::string& projectId,
                               const std::vector<std::string>& projectEntryIds) {
    // A document still current is left first, so that its pending undo record and its renderer
    // do not pass to the one made current below.
    if (hasDocument()) leaveDocument();
    UIStateStore::instance().publish();
    projectId_ = projectId;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        Document document;
        document.path = paths[i];
        document.projectEntryId = i < projectEntryIds.size() ? projectEntryIds[i] : std::string{};
        document.editSettings.state = SessionServices::productState();
        try {
            if (std::optional<EditSettings> stored = storedEdit(document)) {
                document.editSettings = std::move(*stored);
                document.hasStoredEdit = true;
            }
        } catch (const std::exception& e) {
            // A blob store failure: the image opens with the defaults.
            log(levels::error, kEditorSessionDocumentsTag, "Failed to load the stored edit of", document.path, e.what());
        }
        document.historyRecords.push_back(document.editSettings);
        documents_.push_back(std::move(document));
    }
    SessionServices::keepTracesCurrent(paths);
    watchDocumentFiles();
    publishDocuments();
    setCurrentDocument(0);
}

// --- Current document ----------------------------------------------------------------------

void EditorSession::setCurrentDocument(int index) {
    if (index < 0 || index >= documentCount()) return;
    currentIndex_ = index;
    firstPresetRender_ = true;
    pictureShown_ = false;
    presetRenderAwaitsPicture_ = false;
    documents_[currentIndex_].openFailure.clear(); // a new visit: a failure is told again
    documents_[currentIndex_].openWarning.clear();
    createRenderer();
    Document& document = documents_[currentIndex_];
    readFilmedPreview(document);
    document.renderer->setEditSettings(document.editSettings);

    UIStateStore& store = UIStateStore::instance();
    UIState::Editor::Tools& tools = store.state().editor.tools;
    tools.sourceLocked = tools.filmDamageLocked = tools.overscanLocked = false;
    store.setCropEditing(false, false);
    store.publish();

    // Every tool refreshes from a document made current: a store without a change (a tool's own
    // refresh among them) may have left the refresh flag in it. The renderer was just handed the
    // whole edit, so a change kind left with it restarts nothing more.
    if (Document* current = currentDocument()) {
        current->editSettings.suppress_refresh = false;
        current->editSettings.change_kind = change_kind::none;
    }
    // Published without a new undo record: the document's records already end with this state.
    applyChange(false, true, ChangeOptions{.record = false, .inputs = std::nullopt});
    publishCurrentIndex();
}

void EditorSession::createRenderer() {
    if (currentIndex_ < 0 || currentIndex_ >= documentCount()) return;
    Document& document = documents_[currentIndex_];
    // A renderer the document still had goes the way of every released one.
    if (document.renderer) releaseInBackground(std::exchange(document.renderer, nullptr));
    document.renderer = rendererFor(document.path, listener_);
}

std::shared_ptr<Renderer> EditorSession::rendererFor(const std::string& path,
                                                    std::shared_ptr<RendererListener> listener) const {
    const std::int32_t mode = static_cast<std::int32_t>(imageFileKind(path)) + 1;
    return rendererFactory_(path, mode, std::move(listener));
}

void EditorSession::leaveDocument() {
    // Crop mode ends while this document is still current: the crop editor's closing commit is
    // this document's (recorded, saved with its pending record below), never the next one's.
    UIStateStore::instance().setCropEditing(false, true);
    EditHistory::instance().flushPending();
    // Its picture of the present edit, shown when it is current again or opened again.
    if (Document* document = currentDocument()) {
        if (std::optional<FilmedPreview> kept = filmed_preview::kept(*document->renderer, document->editSettings)) {
            document->filmedPreview = std::move(kept);
        }
    }
    // The thumbnails asked for by this document's preparations: the next one asks for its own
    // once its first picture came.
    presetRenderTimer_.stop();
    // The view lets go of the renderer's pictures first, so that none is freed here.
    publishDocumentReleased();
    releaseRenderer();
    RenderState::instance().clearInputImage();
    UIState::Editor& editor = UIStateStore::instance().state().editor;
    editor.presetListResetRequested = true;
    editor.resetSnapshotList = true;
    editor.clearView = true;
}

void EditorSession::switchDocument(int index) {
    if (index < 0 || index >= documentCount()) return;
    leaveDocument();
    UIState::Editor& editor = UIStateStore::instance().state().editor;
    editor.presetListResetRequested = false;
    editor.presetRenderRequested = true;
    currentIndex_ = index;
    setCurrentDocument(index);
}

void EditorSession::releaseRenderer() {
    Document* document = currentDocument();
    if (!document) return;
    purgeRetiredRenderers();
    if (document->renderer->isIdle()) {
        releaseInBackground(std::move(document->renderer));
        return;
    }
    // Destroying it here would wait for its jobs on the GUI thread.
    document->renderer->stop();
    park(std::exchange(document->renderer, nullptr));
}

void EditorSession::park(std::shared_ptr<Renderer> renderer) {
    retiredRenderers_.insert(std::move(renderer));
    if (QCoreApplication::instance() != nullptr && !retiredWatch_.isActive()) retiredWatch_.start();
}

void EditorSession::purgeRetiredRenderers() {
    for (auto it = retiredRenderers_.begin(); it != retiredRenderers_.end();) {
        if (!(*it)->isIdle()) {
            ++it;
            continue;
        }
        releaseInBackground(*it);
        it = retiredRenderers_.erase(it);
    }
    if (retiredRenderers_.empty()) retiredWatch_.stop();
}


void EditorSession::clearDocuments() {
    if (hasDocument()) leaveDocument();
    documents_.clear();
    watchDocumentFiles();
    projectId_.clear();
    currentIndex_ = -1;
    publishDocuments();
}

// --- Preset thumbnails ---------------------------------------------------------------------

void EditorSession::schedulePresetRender() {
    if (!presetTimerConnected_) {
        presetRenderTimer_.setSingleShot(true);
        QObject::connect(&presetRenderTimer_, &QTimer::timeout, [this] { renderPresetThumbnails(); });
        presetTimerConnected_ = true;
    }
    presetRenderTimer_.stop();
    // A raw document prepares again on every raw change; its thumbnails wait for a longer pause.
    const int interval = !firstPresetRender_ && isRawDocument() ? 1500 : 200;
    presetRenderTimer_.start(interval);
}

void EditorSession::renderPresetThumbnails() {
    firstPresetRender_ = false;
    presetRenderTimer_.stop();
    const Document* document = currentDocument();
    if (!document) return;
    const cv::Mat thumbnail = document->renderer->thumbnailImage();
    if (thumbnail.empty()) return;
    RenderState::instance().setInputImage(thumbnail);
    UIStateStore& store = UIStateStore::instance();
    store.state().editor.presetRenderRequested = true;
    store.publish();
}

// --- The renderer's calls ------------------------------------------------------------------

std::string fileNotOpenedNotice(const std::string& path, const std::string& why) {
    return std::filesystem::path(path).filename().string() + " could not be opened: " + why;
}

std::string fileDamagedNotice(const std::string& path, const std::string& what) {
    return std::filesystem::path(path).filename().string() + " is damaged and shown as far as it can be read: " + what;
}

void EditorSession::onSourcePrepared(Renderer& renderer) { postRendererCall(renderer, RendererCall::sourcePrepared); }
void EditorSession::onViewportSourceReady(Renderer& renderer) {
    postRendererCall(renderer, RendererCall::viewportSource);
}
void EditorSession::onViewportProcessedReady(Renderer& renderer) {
    postRendererCall(renderer, RendererCall::viewportProcessed);
}
void EditorSession::onFullSourceReady(Renderer& renderer) { postRendererCall(renderer, RendererCall::fullSource); }
void EditorSession::onFullProcessedReady(Renderer& renderer) {
    postRendererCall(renderer, RendererCall::fullProcessed);
}

// The renderers' calls on their way to the GUI thread, taken there whole. Only a weak pointer
// travels, so a job thread never holds a renderer's last owner.
class EditorSession::RendererInbox
    : public HandoverInbox<std::pair<std::weak_ptr<Renderer>, EditorSession::RendererCall>> {
public:
    explicit RendererInbox(EditorSession& session)
        : HandoverInbox([&session](std::vector<std::pair<std::weak_ptr<Renderer>, RendererCall>> calls) {
              for (const auto& [renderer, call] : calls) session.heardFromRenderer(renderer, call);
          }) {}
};

void EditorSession::postRendererCall(Renderer& renderer, RendererCall call) {
    if (QCoreApplication::instance() == nullptr) return; // no event loop to carry it
    inbox_->post({renderer.weak_from_this(), call});
}

void EditorSession::heardFromRenderer(const std::weak_ptr<Renderer>& renderer, RendererCall call) {
    Document* document = currentDocument();
    if (!document || !sameRenderer(renderer, document->renderer)) return; // a retired renderer finishing a job
    switch (call) {
    case RendererCall::sourcePrepared:
        // The loader names the file's own profile in the renderer's copy; not a change of the edit,
        // and no step of the history: the records made before the file was read learn it too.
        {
            const std::string loaded = document->renderer->editSettings().source.icc_profile;
            EditHistory::instance().adoptSourceProfile(document->editSettings.source.icc_profile, loaded);
            document->editSettings.source.icc_profile = loaded;
        }
        if (const std::string why = document->renderer->takeLoadFailure(); !why.empty()) {
            // A document's renderers may each fail on the file (a snapshot loaded makes another):
            // the user hears of it once a visit, and every open of the file is a visit.
            if (std::exchange(document->openFailure, why) != why) {
                log(levels::error, kEditorSessionDocumentsTag, "The file could not be opened:", document->path, why);
                UIStateStore& store = UIStateStore::instance();
                store.showNotification(fileNotOpenedNotice(document->path, why), NoticeKind::damagedFile);
                // The status bar, histogram and presets show the failure, not the last image; the
                // presets' thumbnails, which wait for a picture that will not come, are asked now.
                store.state().editor.presetRenderRequested = true;
                store.publish();
            }
        } else if (document->renderer->preparedSize().height != 0) {
            document->openFailure.clear();
            if (const std::string what = document->renderer->takeLoadWarning();
                !what.empty() && std::exchange(document->openWarning, what) != what) {
                log(levels::warning, kEditorSessionDocumentsTag, "The file is damaged:", document->path, what);
                UIStateStore::instance().showNotification(fileDamagedNotice(document->path, what), NoticeKind::damagedFile);
            }
        }
        sourcePreparedSubject_.onNext(currentIndex_);
        if (pictureShown_) {
            schedulePresetRender();
        } else {
            presetRenderAwaitsPicture_ = true; // the thumbnails' runs would delay the first picture
        }
        break;
    case RendererCall::viewportSource: viewportSourceSubject_.onNext(currentIndex_); break;
    case RendererCall::viewportProcessed:
        pictureCame();
        viewportProcessedSubject_.onNext(currentIndex_);
        break;
    case RendererCall::fullSource: fullSourceSubject_.onNext(currentIndex_); break;
    case RendererCall::fullProcessed:
        pictureCame();
        fullProcessedSubject_.onNext(currentIndex_);
        break;
    }
}

void EditorSession::pictureCame() {
    if (pictureShown_) return;
    pictureShown_ = true;
    if (std::exchange(presetRenderAwaitsPicture_, false)) schedulePresetRender();
}

// --- Releasing renderers ------------------------------------------------------------------

// A renderer's images are freed on a job of its own, once the GUI thread has run what was queued
// before (pictures on their way to the view hold shares of them): its destruction then frees them.
void EditorSession::releaseInBackground(std::shared_ptr<Renderer> renderer) {
    releasing_.push_back(std::move(renderer));
    if (releasing_.size() > 1) return; // the hand-over is queued already
    if (QCoreApplication::instance() == nullptr) {
        startReleases();
        return;
    }
    postTo(&inbox_->receiver(), [this] { startReleases(); });
}

void EditorSession::startReleases() {
    if (releasing_.empty()) return;
    releaseJobs_.start([renderers = std::exchange(releasing_, {}), lastDocument = documents_.empty()]() mutable {
        renderers.clear();
        // With the last document gone, what renders kept for its next render goes too.
        if (lastDocument) release_document_caches();
        // What their film runs kept on the device's queues and the heap pages their images were
        // freed from: the next document starts from what it needs itself.
        MemoryPool::instance().trim();
        return_freed_heap();
    });
}

bool EditorSession::waitForRendererReleases(std::chrono::milliseconds limit) {
    startReleases();
    return releaseJobs_.waitUntilIdle(limit);
}

} // namespace lumivant
