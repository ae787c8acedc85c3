#pragma once
// The editor's model: the images open in the editor (each a Document with its edit state, undo
// records and renderer), which of them is current, and the subjects through which every editor
// widget learns of documents, edit states and finished pictures.
//
// Every change of an edit state passes through here: a tool hands in one section, the session
// stores it in the current document with its change kind, gives the state to the undo history,
// tells the document's renderer where to restart and publishes a copy of the new EditSettings:
//
//   session.setBloom(bloom, /*apply*/ true, /*suppressRefresh*/ true);
//
// GUI thread only, except the renderer callbacks, which any thread may call: they are carried to
// the GUI thread and heard there only from the current document's renderer.
#include "app/Subject.h"
#include "session/DetachedJobs.h"
#include "session/Document.h"
#include "state/EditSettings.h"

#include <QTimer>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QFileSystemWatcher;

namespace lumivant {

class Renderer;
class RendererListener;
struct SessionServiceHooks;
struct PresetEntry;

// How setCropSettings treats a crop.
struct CropSetFlags {
    bool fromEditor = false;      // the interactive crop editor made it (CropSettings::from_editor)
    bool suppressRefresh = false; // the tools keep their controls
    bool markModified = false;
    // False for what is no edit of the user's (the crop tool filling in the image's own
    // proportions once its size is known): never an undo step.
    bool record = true;
};

// The notification of a document whose file gave no picture: "<name> could not be opened: <why>".
std::string fileNotOpenedNotice(const std::string& path, const std::string& why);
// What the user is told of a file that gave a picture with damage in it, in the loader's words.
std::string fileDamagedNotice(const std::string& path, const std::string& what);
// The notifications of an open image's file that was renamed (found again in its folder) or that
// is gone from its folder, and of a folder above open images renamed or gone.
std::string fileRenamedNotice(const std::string& from, const std::string& to);
std::string fileGoneNotice(const std::string& path);
std::string folderRenamedNotice(const std::string& from, const std::string& to);
std::string folderGoneNotice(const std::string& folder);

class EditorSession {
public:
    static EditorSession& instance();
    EditorSession(const EditorSession&) = delete;
    EditorSession& operator=(const EditorSession&) = delete;

    // Makes the renderer of a document that becomes current; tests and benchmarks give theirs.
    using RendererFactory = std::function<std::shared_ptr<Renderer>(
        const std::string& path, std::int32_t mode, std::shared_ptr<RendererListener> listener)>;
    // Replaces the factory (an empty one restores Renderer::Make) and returns the one it replaced.
    RendererFactory setRendererFactory(RendererFactory factory);

    // Queries.
    int currentIndex() const { return currentIndex_; }
    int documentCount() const { return static_cast<int>(documents_.size()); }
    // The current index lies within the documents and that document has a renderer.
    bool hasDocument() const;
    // Null when hasDocument is false. Valid until the document list changes.
    Document* currentDocument();
    const Document* currentDocument() const;
    // A copy of the current document's edit state.
    std::optional<EditSettings> editSettings() const;
    const std::vector<Document>& documents() const { return documents_; }
    const std::string& projectId() const { return projectId_; }
    bool isRawDocument() const;
    // Why the current document's file gave no picture; empty without a document, while it loads
    // and once it has a picture. The widgets that show the image's facts show this instead.
    const std::string& openFailure() const;
    // The filmed preview of the current document's present edit (FilmedPreview.h); null without one.
    QImage currentFilmedPreview() const;
    // The filmed preview of an image's stored edit `edit`: the one a closing kept while its job
    // may not have written it yet, else the catalog's (the project entry's when one is given, else
    // the file's entry's); null without one. GUI thread.
    QImage storedFilmedPreview(const std::string& path, const std::string& projectEntryId,
                               const EditSettings& edit) const;
    bool isAppleRawDocument() const; // the current renderer decodes with the platform's decoder
    // The first open document whose path equals the given one byte for byte.
    const Document* findDocument(const std::string& path) const;
    bool hasModifiedDocuments() const;
    // Renderers stopped while their jobs still ran, kept until found idle: at a later release, or
    // by the look the session takes at them while any is parked (with no document left open,
    // nothing else would release a closed document's images).
    const std::set<std::shared_ptr<Renderer>>& retiredRenderers() const { return retiredRenderers_; }

    // Subjects. Every integer subject but filmstripEditedSubject carries the current index as
    // a sign that something happened to that document. Nothing is replayed to a new observer.
    rx::PublishSubject<int>& documentsSubject() { return documentsSubject_; }           // the list was rebuilt
    rx::PublishSubject<std::string>& documentPathSubject() { return documentPathSubject_; } // each path, at closing
    rx::PublishSubject<int>& currentIndexSubject() { return currentIndexSubject_; }     // a document became current
    rx::PublishSubject<int>& releasedSubject() { return releasedSubject_; }             // the current one was left
    rx::PublishSubject<int>& filmstripEditedSubject() { return filmstripEditedSubject_; } // always 0
    // A copy of the current document's edit state after every applied change, undo, redo and
    // document switch, with its request flags and change kind. A change of no kind that reaches
    // the renderer carries the kind of the first input it restarts; a kind of none tells that the
    // renderer was handed nothing.
    rx::PublishSubject<EditSettings>& editSettingsSubject() { return editSettingsSubject_; }
    // The crop while the crop editor is on (such changes are neither recorded nor rendered).
    rx::PublishSubject<CropSettings>& cropSettingsSubject() { return cropSettingsSubject_; }
    rx::PublishSubject<int>& sourcePreparedSubject() { return sourcePreparedSubject_; }
    rx::PublishSubject<int>& viewportSourceSubject() { return viewportSourceSubject_; }
    rx::PublishSubject<int>& viewportProcessedSubject() { return viewportProcessedSubject_; }
    rx::PublishSubject<int>& fullSourceSubject() { return fullSourceSubject_; }
    rx::PublishSubject<int>& fullProcessedSubject() { return fullProcessedSubject_; }

    void publishDocuments();
    void publishEachDocument();
    void publishCurrentIndex();
    void publishDocumentReleased();
    // Edits were written to other images of the filmstrip.
    void notifyFilmstripEdited();

    // Document lifecycle. openImages appends the images (each with its stored edit from the
    // catalog, or the product defaults) and makes the first document current; projectEntryIds
    // run parallel to the paths inside a project and may be shorter.
    void openImages(const std::vector<std::string>& paths, const std::string& projectId,
                    const std::vector<std::string>& projectEntryIds = {});
    void switchDocument(int index); // an index outside the documents is ignored
    void leaveDocument();
    void setCurrentDocument(int index);
    void createRenderer();
    void releaseRenderer();
    void purgeRetiredRenderers();
    // Waits, at most `limit`, until every renderer let go of so far is destroyed (on its release
    // job); true when none is left. GUI thread.
    bool waitForRendererReleases(std::chrono::milliseconds limit);
    // Leaves the current document and closes every document without saving: no document, no
    // project, publishes the (empty) document list.
    void clearDocuments();
    // The documents' files and the folders above them are watched while open. A file gone from
    // its path is looked for by its identity on the disk, and so is each folder above it
    // (fsutil::followRenamed): found, the document takes the new path, what the catalog keeps
    // under the old one moves with it, and the user is told; not found, the document keeps its
    // path (its edit is stored under the old name) and the user is told that too, once. A file
    // written again at its path is loaded anew, its edit kept, once no write has come for
    // kRewriteRest (a writer's partial file is not shown). The watcher calls this for what it saw
    // change; closing calls it for every document first.
    void followDocumentFiles();
    static constexpr std::chrono::milliseconds kRewriteRest{300};

    // Changes of the current document's film state (change kind 5). `apply` false only stores
    // the section: nothing is recorded, rendered or published until the next applied change.
    void setInput(const states::Input& input, bool apply, bool suppressRefresh);
    void setDeveloper(const states::Developer& developer, bool apply, bool suppressRefresh);
    void setFilmProfile(const states::FilmProfile& filmProfile, bool apply, bool suppressRefresh);
    void setFilmCompression(const states::FilmCompression& compression, bool apply, bool suppressRefresh);
    void setExpand(const states::Expand& expand, bool apply, bool suppressRefresh);
    void setPrint(const states::Print& print, bool apply, bool suppressRefresh);
    void setColorHead(const states::ColorHead& colorHead, const states::SplitToning& toning, bool apply,
                      bool suppressRefresh);
    void setGrain(const states::Grain& grain, bool apply, bool suppressRefresh);
    void setHalation(const states::Halation& halation, bool apply, bool suppressRefresh);
    void setBloom(const states::Bloom& bloom, bool apply, bool suppressRefresh);
    void setVignette(const states::Vignette& vignette, bool apply, bool suppressRefresh);
    void setFilmDamage(const states::FilmDamage& filmDamage, bool apply, bool suppressRefresh);
    void setOverscan(const states::Overscan& overscan, bool apply, bool suppressRefresh);
    void setOutput(const states::Output& output, bool apply, bool suppressRefresh);
    void setState(const State& state, bool apply, bool suppressRefresh);
    // Changes before the film state; they mark the document modified even when not applied.
    void setAppleRawSettings(const AppleRawSettings& raw, bool apply, bool suppressRefresh); // kind 1
    void setLumRawSettings(const LumRawSettings& raw, bool apply, bool suppressRefresh);     // kind 1
    void setRawTone(const ToneSettings& tone, bool apply, bool suppressRefresh);             // kind 3
    void setSourceSettings(const SourceSettings& source, bool apply, bool suppressRefresh);  // kind 4
    // Kind 2. While the crop editor is on the crop is stored and shown on cropSettingsSubject only;
    // a crop that cuts the image the renderer has (only its proportions changed) restarts nothing.
    void setCropSettings(const CropSettings& crop, CropSetFlags flags);
    // The whole record with its request flags (undo, redo, whole-edit commands). The renderer gets
    // every section that differs from the document's present one and no other; the change kind
    // published is the earliest of them.
    void applyEditSettings(const EditSettings& editSettings, bool apply, bool suppressRefresh);
    // After a profile reload that leaves the current document's edit as it is: the renderer takes
    // its film state again (the references now resolve against the reloaded catalogue) and the
    // edit is published for the tools. Not an edit: nothing is recorded and the document's
    // modified flag stays as it was.
    void refreshProfileReferences();

    // Whole edits, each on the one road of applyWholeEdit. applyPreset takes the preset's film
    // state, keeping the sections whose tool is locked; the film damage always ends jittered and
    // frozen. loadSnapshot takes a snapshot's edit with the crop of an uncropped image; an
    // unknown id changes nothing.
    //
    // applyWholeEdit: the record (its request flags kept) replaces the current document's; crop
    // editing ends; every section that differs reaches the document's renderer, in the renderer's
    // order; every tool refreshes; one undo record, marked modified. The change kind published is
    // the earliest section that differs. Without a current document, or when its file gave no
    // picture (openFailure), nothing happens: a look on a file that did not open is not an edit
    // the user saw, and closing it asks nothing.
    void applyWholeEdit(const EditSettings& edit);
    void applyPreset(const PresetEntry& preset);
    void loadSnapshot(const std::string& snapshotId);
    // The edit clipboard: it keeps the last copy, request flags included, for the process's life.
    // Filling it publishes the UI state, so that the paste commands are enabled at once.
    void copyEditSettings(const EditSettings& editSettings);
    bool hasCopiedEdits() const { return copiedEdit_.has_value(); }
    // Whole-filmstrip commands: another document's edit is replaced and the document marked
    // modified; nothing is recorded, rendered or published (the current document takes the edit
    // through applyEditSettings). An index outside the documents is ignored.
    void storeDocumentEdit(int index, const EditSettings& editSettings);
    void clearCopiedEdits() { copiedEdit_.reset(); }
    // The last copy; a default record when nothing was copied.
    EditSettings copiedEdit() const { return copiedEdit_.value_or(EditSettings{}); }

    // Closes the editor: leaves the current document and, when `save`, stores every document's
    // edit in the catalog (a failure is logged and told to the user once) and starts a preview
    // job for each raw document; then publishes each path, empties the session and publishes the
    // (empty) document list. Returns before the previews are stored.
    void closeSession(bool save);
    int runningPreviewJobs() const { return previewJobs_.running(); }
    // For quitting with documents still open: each document's renderer stops (its running jobs
    // end after their current step) and is parked with the retired ones, for
    // waitForBackgroundWork. The documents stay, without renderers.
    void retireRenderers();
    // For quitting: waits, at most `limit` in all, for the preview jobs, the thumbnail loads and
    // renders and the parked renderers, which would otherwise run on into the services exit destroys. True
    // when none runs any more.
    bool waitForBackgroundWork(std::chrono::milliseconds limit);

    // The preset thumbnails follow the current document: each preparation of its source restarts
    // a timer (200 ms; 1500 ms for a raw document after its first thumbnails), whose timeout hands
    // the renderer's thumbnail to RenderState and asks the preset lists to render. A document made
    // current starts the timer only once its first filmed picture came: the thumbnails' runs would
    // otherwise share the device with it.
    void schedulePresetRender();
    void renderPresetThumbnails();
    bool presetRenderPending() const { return presetRenderTimer_.isActive(); }
    int presetRenderInterval() const { return presetRenderTimer_.interval(); } // ms, of the last start

    // Ends crop editing, stores the refresh flag and change kind 5, then applyChange(apply, apply).
    void commitStateChange(bool apply, bool suppressRefresh);
    // With a current document: marks it modified when asked; when `apply`, records the state in
    // the undo history, hands the renderer the input of the change kind, publishes a copy and
    // clears the stored request flags and change kind.
    void applyChange(bool markModified, bool apply);

    // Renderer callbacks; any thread. Each is carried to the GUI thread and ignored there unless
    // the renderer is the current document's.
    void onSourcePrepared(Renderer& renderer);
    void onViewportSourceReady(Renderer& renderer);
    void onViewportProcessedReady(Renderer& renderer);
    void onFullSourceReady(Renderer& renderer);
    void onFullProcessedReady(Renderer& renderer);

private:
    // The current document's first filmed picture (viewport or whole frame) was handed over.
    void pictureCame();
    EditorSession();
    ~EditorSession();

    class RendererInbox;
    enum class RendererCall { sourcePrepared, viewportSource, viewportProcessed, fullSource, fullProcessed };
    struct ChangeOptions {
        bool record = true;          // hand the state to the undo history
        // The renderer inputs, as bits (1 << kind): by default the change kind's. Only what the
        // change alters is made again (a crop that cuts the same image prepares nothing anew).
        std::optional<std::uint32_t> inputs;
    };

    void applyChange(bool markModified, bool apply, ChangeOptions options);
    void feedRenderer(Renderer& renderer, const EditSettings& edit, std::uint32_t inputs) const;
    template <class Store> void storeState(Store store, bool apply, bool suppressRefresh);
    void commitInputChange(std::int32_t kind, bool apply, bool suppressRefresh);
    void postRendererCall(Renderer& renderer, RendererCall call);
    void heardFromRenderer(const std::weak_ptr<Renderer>& renderer, RendererCall call);
    std::optional<EditSettings> storedEdit(Document& document) const;
    // The catalog's filmed preview of the document, read once.
    void readFilmedPreview(Document& document) const;
    void storeFilmedPreview(const Document& document, const std::string& entryId, const SessionServiceHooks& services);
    // A renderer of the image's file, by the decoder its kind takes, from the renderer factory.
    std::shared_ptr<Renderer> rendererFor(const std::string& path, std::shared_ptr<RendererListener> listener) const;
    void releaseInBackground(std::shared_ptr<Renderer> renderer);
    // Parks a stopped renderer whose jobs still run; it is released once found idle.
    void park(std::shared_ptr<Renderer> renderer);
    // Watches exactly the documents' present paths and the folders above them (none without an
    // application object).
    void watchDocumentFiles();
    // True when the document's path changed; the notification it owes is added to `notices`.
    bool followDocumentFile(Document& document, std::vector<std::string>& notices);
    // The documents whose files were written again, loaded anew.
    void loadRewrittenFiles();
    void startReleases();

    std::string projectId_;
    rx::PublishSubject<int> documentsSubject_;
    rx::PublishSubject<std::string> documentPathSubject_;
    rx::PublishSubject<int> currentIndexSubject_;
    rx::PublishSubject<int> releasedSubject_;
    rx::PublishSubject<int> filmstripEditedSubject_;
    rx::PublishSubject<EditSettings> editSettingsSubject_;
    rx::PublishSubject<CropSettings> cropSettingsSubject_;
    rx::PublishSubject<int> sourcePreparedSubject_;
    rx::PublishSubject<int> viewportSourceSubject_;
    rx::PublishSubject<int> viewportProcessedSubject_;
    rx::PublishSubject<int> fullSourceSubject_;
    rx::PublishSubject<int> fullProcessedSubject_;
    // The preset thumbnails' timer: renders after each preparation of the current document.
    QTimer presetRenderTimer_;
    bool presetTimerConnected_ = false;
    bool firstPresetRender_ = true;
    // The current document's first filmed picture has come; until then its preparations leave the
    // thumbnails pending (presetRenderAwaitsPicture_): the picture comes first on the device.
    bool pictureShown_ = false;
    bool presetRenderAwaitsPicture_ = false;
    int currentIndex_ = -1;
    std::vector<Document> documents_;
    std::optional<EditSettings> copiedEdit_; // the edit clipboard
    std::set<std::shared_ptr<Renderer>> retiredRenderers_;
    QTimer retiredWatch_; // looks for idle parked renderers while any is parked
    DetachedJobs previewJobs_;
    // The filmed previews closing stored last, newest first, by document (filmedPreviewKey): an
    // image opened again before its store's job has written it shows them.
    std::deque<std::pair<std::string, FilmedPreview>> closedFilmedPreviews_;
    // Renderers let go of, and the jobs that destroy them: a renderer's images (a 24 MP source,
    // its working copies, its pictures) took the GUI thread tens of milliseconds to free.
    std::vector<std::shared_ptr<Renderer>> releasing_;
    DetachedJobs releaseJobs_;

    RendererFactory rendererFactory_;
    std::shared_ptr<RendererListener> listener_; // hands every renderer's calls to this session
    std::unique_ptr<RendererInbox> inbox_;        // carries them to the GUI thread (made there, with the session)
    std::unique_ptr<QFileSystemWatcher> fileWatch_; // the documents' files; made with the first documents
    QTimer rewriteRest_; // started again by each write seen: the rewritten files load when it runs out
};

} // namespace lumivant
