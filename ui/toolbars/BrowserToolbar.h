#pragma once
// The row above the browser: the folders/projects switch, the settings, side-panel and status-bar
// buttons, export, and the switch that makes the full-screen preview show images with or without
// their edits. The buttons run their commands; the toolbar writes the UI state itself only from
// the preview button and mirrors the state in its checked buttons. The status-bar button toggles
// on each click and is never set from the state.
#include "ui/BaseToolbar.h"

class QPushButton;

namespace lumivant {

class ButtonRowSwitch;
class IconButton;
struct UIState;

class BrowserToolbar : public BaseToolbar {
    Q_OBJECT
public:
    static constexpr int kSwitchButtonWidth = 116;

    explicit BrowserToolbar(QWidget* parent = nullptr);

private:
    void updateFromUiState(const UIState& state);

    ButtonRowSwitch* panelSwitch;
    IconButton* leftPanelButton;
    IconButton* filmstripButton;
    IconButton* settingsButton;
    IconButton* shareButton;
    IconButton* previewButton;
};

} // namespace lumivant
