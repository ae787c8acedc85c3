#pragma once
// The row above the editor: the presets/snapshots switch, the side, filmstrip and tools panel
// buttons, the preview, zoom, histogram and clipping switches, reset, last edits, undo, redo,
// export, Close and Apply. Buttons run their commands through the command manager, which also
// gives them their tooltips and enabled states; the toolbar writes the UI state itself only for
// the preview and zoom buttons, and mirrors the UI state in the checked states of its switches.
#include "ui/BaseToolbar.h"

class QPushButton;

namespace lumivant {

class ButtonRowSwitch;
class IconButton;
struct UIState;

class EditorToolbar : public BaseToolbar {
    Q_OBJECT
public:
    static constexpr int kSwitchButtonWidth = 115;

    explicit EditorToolbar(QWidget* parent = nullptr);

private:
    void bindCommands();
    // One open document exports at once; otherwise a menu offers the current image or all of them.
    void showShareMenu();
    void updateFromUiState(const UIState& state);

    ButtonRowSwitch* panelSwitch;
    IconButton* shareButton;
    IconButton* resetAllButton;
    IconButton* lastSettingsButton;
    IconButton* leftPanelButton;
    IconButton* rightPanelButton;
    IconButton* filmstripButton;
    IconButton* settingsButton;
    IconButton* undoButton;
    IconButton* redoButton;
    IconButton* clippingButton;
    IconButton* histogramButton;
    IconButton* previewButton;
    IconButton* zoomButton;
    QPushButton* closeButton;
    QPushButton* applyButton;
};

} // namespace lumivant
