// Closing the editor: every document's edit saved to the catalog, previews of raw documents stored
// on their own threads, and the wait for background work when the application quits.
#include "session/EditorSession.h"

#include "app/BackgroundWork.h"
#include "app/Log.h"
#include "app/UIStateStore.h"
#include "imaging/FileKinds.h"
#include "session/FilmedPreview.h"
#include "session/PreviewJob.h"
#include "session/RenderState.h"
#include "session/Renderer.h"
#include "session/SessionServices.h"
#include "session/StoredEditFilm.h"
#include "state/EditSettingsDocument.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <stop_token>
#include <utility>

namespace lumivant {

namespace {
constexpr const char* kEditorSessionClosingTag = "[Doc Renderer]";

// Any failure of the catalog counts as not saved: the other documents are still saved.
bool saveEdit(const std::string& projectId, const Document& document, const std::string& entryId) {
    try {
        if (projectId.empty() || document.projectEntryId.empty()) {
            return SessionServices::saveEntryEdit(entryId, document.editSettings);
        }
        return SessionServices::saveProjectEntryEdit(document.projectEntryId, document.editSettings);
    } catch (const std::exception& e) {
        log(levels::error, kEditorSessionClosingTag, "Saving the edit failed:", document.path, e.what());
        return false;
    }
}

std::string entryIdOf(const std::string& path) {
    try {
        return SessionServices::getOrCreateEntryId(path);
    } catch (const std::exception& e) {
        log(levels::error, kEditorSessionClosingTag, "No catalog entry for", path, e.what());
        return {};
    }
}
} // namespace

// After its edit, on a job of its own: the picture of the edit as stored, unless the catalog holds
// one of that edit already.
void EditorSession::storeFilmedPreview(const Document& document, const std::string& entryId,
                                       const SessionServiceHooks& services) {
    using filmed_preview::PictureAtHand;
    // As the catalog tells edits apart: the same text is the same blob, whose picture it keeps.
    const bool catalogHoldsOne =
        document.catalogPictureEdit &&
        writeEditSettingsDocument(*document.catalogPictureEdit) == writeEditSettingsDocument(document.editSettings);
    const EditSettings stored = filmed_preview::asStored(document.editSettings);
    const QImage picture = filmed_preview::showing(document.filmedPreview, stored);
    const PictureAtHand atHand = !picture.isNull() ? PictureAtHand::ofTheStoredEdit
                                 : !filmed_preview::showing(document.filmedPreview, document.editSettings).isNull()
                                     ? PictureAtHand::ofWhatIsNotStored
                                     : PictureAtHand::none;
    const bool inProject = !projectId_.empty() && !document.projectEntryId.empty();
    const std::string id = inProject ? document.projectEntryId : entryId;
    const auto store = [id, inProject, services](const QImage& filmed) {
        const cv::Mat bgr = filmed_preview::toStored(filmed);
        const auto& into = inProject ? services.storeProjectEntryPreview : services.storeEntryPreview;
        if (into) into(id, bgr, filmed_preview::slot);
    };
    switch (filmed_preview::atClosing(catalogHoldsOne, atHand)) {
    case filmed_preview::AtClosing::leave:
        return;
    case filmed_preview::AtClosing::store:
        if (static_cast<qsizetype>(picture.width()) * picture.height() <= filmed_preview::keptPixels) {
            std::erase_if(closedFilmedPreviews_, [&](const auto& kept) { return kept.first == id; });
            closedFilmedPreviews_.emplace_front(id, *document.filmedPreview);
            if (closedFilmedPreviews_.size() > filmed_preview::keptAfterClosing) closedFilmedPreviews_.pop_back();
        }
        previewJobs_.start([picture, store] { store(picture); });
        return;
    case filmed_preview::AtClosing::film: {
        const std::string path = document.path;
        auto film = std::make_shared<StoredEditFilm>(
            [this, path](std::shared_ptr<RendererListener> listener) { return rendererFor(path, std::move(listener)); },
            stored);
        previewJobs_.start([film = std::move(film), store](std::stop_token stop) {
            if (const QImage filmed = film->wait(std::move(stop)); !filmed.isNull()) store(filmed);
        });
        return;
    }
    }
}

void EditorSession::closeSession(bool save) {
    // A file renamed or deleted since the watcher last looked: the edit goes where the file is.
    if (save) followDocumentFiles();
    // The current raw document's decoded source spares its preview a second decode.
    cv::Mat keptSource;
    std::string keptPath;
    if (const Document* document = currentDocument(); save && document && document->modified && isRawFile(document->path)) {
        keptSource = document->renderer->sharedSourceImage(); // the preview job only reads it
        keptPath = document->path;
    }
    const int keptIndex = currentIndex_;
    leaveDocument();

    if (save) {
        const SessionServiceHooks services = SessionServices::installed();
        int notSaved = 0;
        for (int i = 0; i < documentCount(); ++i) {
            const Document& document = documents_[i];
            const std::string entryId = entryIdOf(document.path);
            if (entryId.empty()) {
                ++notSaved;
                continue;
            }
            if (!saveEdit(projectId_, document, entryId)) {
                ++notSaved;
            } else {
                storeFilmedPreview(document, entryId, services);
            }
            if (!isRawFile(document.path)) continue;
            PreviewJob job{.path = document.path,
                           .editSettings = document.editSettings,
                           .entryId = entryId,
                           .projectEntryId = document.projectEntryId,
                           .image = i == keptIndex && document.path == keptPath ? keptSource : cv::Mat()};
            previewJobs_.start([job = std::move(job), services]() mutable { preview_job::run(std::move(job), services); });
        }
        if (notSaved > 0) {
            log(levels::error, kEditorSessionClosingTag, "Edits not saved to the catalog:", notSaved);
            UIStateStore::instance().showNotification(
                notSaved == 1 ? std::string("The edit of 1 image was not saved")
                              : "The edits of " + std::to_string(notSaved) + " images were not saved",
                NoticeKind::notKept);
        }
    } else {
        // Closed without saving: an image whose stored edit stands keeps its picture of it.
        const SessionServiceHooks services = SessionServices::installed();
        for (const Document& document : documents_) {
            if (!document.hasStoredEdit || document.modified) continue;
            try {
                const std::optional<std::string> entryId = SessionServices::findEntryId(document.path);
                if (entryId) storeFilmedPreview(document, *entryId, services);
            } catch (const std::exception& e) {
                log(levels::error, kEditorSessionClosingTag, "No catalog entry for", document.path, e.what());
            }
        }
    }

    publishEachDocument();
    projectId_.clear();
    documents_.clear();
    watchDocumentFiles();
    currentIndex_ = -1;
    publishDocuments(); // what showed the documents lets them go
    UIStateStore::instance().state().editor.clearView = true; // goes with the next publication
}

void EditorSession::retireRenderers() {
    for (Document& document : documents_) {
        if (!document.renderer) continue;
        document.renderer->stop();
        park(std::exchange(document.renderer, nullptr));
    }
}

bool EditorSession::waitForBackgroundWork(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const auto left = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    };
    bool idle = previewJobs_.waitUntilIdle(left());
    // The thumbnails' loads, the lowered lanes' work, read the catalog.
    idle = BackgroundWork::program().waitForLoweredWork(std::max(left(), std::chrono::milliseconds(0))) && idle;
    idle = RenderState::instance().waitUntilIdle(std::max(left(), std::chrono::milliseconds(0))) && idle;
    for (const std::shared_ptr<Renderer>& renderer : retiredRenderers_) renderer->stop();
    for (const std::shared_ptr<Renderer>& renderer : retiredRenderers_) renderer->waitUntilIdle(deadline);
    purgeRetiredRenderers();
    if (!retiredRenderers_.empty()) return false;
    return waitForRendererReleases(std::max(left(), std::chrono::milliseconds(0))) && idle;
}

} // namespace lumivant
