#pragma once
// The client area's holder of the crop editor: while crop mode is on it shows one CropEditor over
// a copy of the current document's decoded source and the document's crop. Each finished drag is
// handed to the session (from the editor, rendered later, marked modified); leaving crop mode
// commits once more with the session's own `enabled`, which records, renders and publishes, and
// removes the editor. Left with the crop it opened on, it commits nothing: no edit to save or undo. Edits published while it is open (undo, redo, the crop tool) re-seed it.
// GUI thread only.
#include "app/Subject.h"
#include "state/CropSettings.h"

#include <QWidget>

struct EditSettings;
class QHBoxLayout;

namespace lumivant {

class CropEditor;
struct UIState;

class CropWrapper : public QWidget {
    Q_OBJECT
public:
    explicit CropWrapper(QWidget* parent = nullptr);
    ~CropWrapper() override;

    CropEditor* editor() const { return editor_; }
    bool isEditorOpen() const { return editorOpen_; }

private:
    void onUiState(const UIState& state);
    void onEditSettings(const EditSettings& edit);
    void onCropSettings(const CropSettings& crop);
    void onSourcePrepared();
    void openEditor();
    void closeEditor();
    void commitFromEditor(const CropSettings& settings);
    void takeSource();

    CropEditor* editor_ = nullptr;
    // The document's crop when the editor opened, or took its image if that came later.
    CropSettings opened_;
    rx::CompositeDisposable disposables_;
    bool editorOpen_ = false;
    QHBoxLayout* layout_ = nullptr;
};

} // namespace lumivant
