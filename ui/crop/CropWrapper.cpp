/*
 * Turns changes of the UI state into an opened or closed crop editor and carries its settings to
 * and from the session. Published edits and crops re-seed the open editor, and a prepared source
 * fills one that still has no image. opened_ is the baseline that closeEditor compares with to
 * decide whether to commit.
 */
#include "ui/crop/CropWrapper.h"

#include "app/Handover.h"
#include "app/UIStateStore.h"
#include "session/EditSections.h"
#include "session/EditorSession.h"
#include "session/Renderer.h"
#include "state/EditSettings.h"
#include "ui/crop/CropEditor.h"

#include <QHBoxLayout>

namespace lumivant {

namespace {
constexpr CropSetFlags kEditorCommit{.fromEditor = true, .suppressRefresh = false, .markModified = true};
} // namespace

// The layout is made before the subscriptions, because openEditor adds the editor to it as soon as
// a state with crop editing on arrives.
CropWrapper::CropWrapper(QWidget* parent) : QWidget(parent), layout_(new QHBoxLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    EditorSession& session = EditorSession::instance();
    disposables_ += UIStateStore::instance().uiStateSubject().subscribe([this](const UIState& s) { onUiState(s); });
    disposables_ += session.editSettingsSubject().subscribe([this](const EditSettings& e) { onEditSettings(e); });
    disposables_ += session.cropSettingsSubject().subscribe([this](const CropSettings& c) { onCropSettings(c); });
    disposables_ += session.sourcePreparedSubject().subscribe([this](int) { onSourcePrepared(); });
}

CropWrapper::~CropWrapper() { disposables_.dispose(); }

void CropWrapper::onUiState(const UIState& state) {
    // Only a change acts. Without a document openEditor leaves editorOpen_ false, so the next
    // state with crop editing on tries again.
    if (state.editor.cropEditing && !editorOpen_) {
        openEditor();
    } else if (!state.editor.cropEditing && editorOpen_) {
        closeEditor();
    }
}

void CropWrapper::openEditor() {
    EditorSession& session = EditorSession::instance();
    if (!session.hasDocument()) return;
    editor_ = new CropEditor(this);
    takeSource();
    opened_ = session.currentDocument()->editSettings.crop;
    editor_->showSettings(opened_);
    // Connected after the seeding, so setting the editor up cannot be taken for a drag.
    connect(editor_, &CropEditor::settingsChanged, this, &CropWrapper::commitFromEditor);
    layout_->addWidget(editor_, 0);
    editorOpen_ = true;
}

// The decoded source is never written again once stored; the editor keeps its own copy.
void CropWrapper::takeSource() {
    const cv::Mat source = EditorSession::instance().currentDocument()->renderer->sharedSourceImage();
    if (!source.empty()) editor_->setImage(source);
}

// An editor opened before the source was decoded takes it when it comes.
void CropWrapper::onSourcePrepared() {
    if (editor_ == nullptr || editor_->hasImage()) return;
    postTo(this, [this] {
        EditorSession& session = EditorSession::instance();
        // Tested again because the editor can be closed, or the document gone, before the posted
        // call runs.
        if (editor_ == nullptr || editor_->hasImage() || !session.hasDocument()) return;
        takeSource();
        if (!editor_->hasImage()) return;
        // What the user first sees is what leaving unchanged keeps.
        opened_ = session.currentDocument()->editSettings.crop;
        editor_->showSettings(opened_);
    });
}

// Nothing is committed for an image the user has not seen.
void CropWrapper::commitFromEditor(const CropSettings& settings) {
    EditorSession& session = EditorSession::instance();
    if (!session.editSettings() || editor_ == nullptr || !editor_->hasImage()) return;
    CropSettings crop = settings;
    // A finished drag turns the crop on, whatever it was before; closeEditor keeps the session's
    // value instead.
    crop.enabled = true;
    session.setCropSettings(crop, kEditorCommit);
}

void CropWrapper::closeEditor() {
    // Cleared before the commit, so a UI state arriving during it does not close a second time.
    editorOpen_ = false;
    EditorSession& session = EditorSession::instance();
    if (const std::optional<EditSettings> edit = session.editSettings()) {
        CropSettings crop = editor_->settings();
        crop.enabled = edit->crop.enabled;
        if (!edit_sections::sameCropEdit(crop, opened_)) session.setCropSettings(crop, kEditorCommit);
    }
    // The deletion waits for the event loop, while the null pointer makes the other handlers skip
    // the editor at once.
    editor_->deleteLater();
    editor_ = nullptr;
}

void CropWrapper::onEditSettings(const EditSettings& edit) {
    // A crop marked from_editor is skipped, so the editor's working rectangle is not fitted again
    // to its own result.
    if (editor_ != nullptr && !edit.crop.from_editor) editor_->setSettings(edit.crop);
}

void CropWrapper::onCropSettings(const CropSettings& crop) {
    if (editor_ != nullptr) editor_->setSettings(crop);
}

} // namespace lumivant
