#pragma once
// The line under the editor's image: the current document's file name, bit depth, prepared pixel
// size and exposure facts on the left, the caption of its film profile on the right. Shown while
// the UI state's editor status-bar switch is on; its close button turns the switch off. The texts
// are rebuilt 10 ms after each publication of the UI state or of the current edit (after the
// publication has finished: a snapshot or an undo changes the film without a UI publication), only
// while the editor is the current workspace, so they stay as they were while the browser is shown.
// A text wider than its room is elided, the whole of it shown on hover (ElidedLabel).
#include "ui/BaseStatusBar.h"

class QLabel;

namespace lumivant {

struct UIState;

class EditorStatusBar : public BaseStatusBar {
    Q_OBJECT
public:
    static constexpr int kRefreshDelayMs = 10;

    explicit EditorStatusBar(QWidget* parent = nullptr);

private:
    void updateFromUiState(const UIState& state);
    void scheduleRefresh();
    void refresh();

    QLabel* imageLabel; // name, depth, size, exposure
    QLabel* filmLabel;  // the film profile's caption, before the close button
};

} // namespace lumivant
