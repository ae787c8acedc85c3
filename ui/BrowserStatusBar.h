#pragma once
// The line under the browser's grid: how many files the browser lists and how large they are, or
// the name, size and exposure facts of the one selected file. Shown while the UI state's
// browser status-bar switch is on; its close button turns the switch off. The text is rebuilt
// 10 ms after each publication (after the publication has finished), only while the browser is
// the current workspace. While the catalog could not be opened, the bar says so after the counts.
// A text wider than the bar is elided, the whole of it shown on hover (ElidedLabel).
#include "ui/BaseStatusBar.h"

class QLabel;

namespace lumivant {

struct UIState;

class BrowserStatusBar : public BaseStatusBar {
    Q_OBJECT
public:
    static constexpr int kRefreshDelayMs = 10;

    explicit BrowserStatusBar(QWidget* parent = nullptr);

    // What follows the counts while the catalog is closed.
    static QString closedCatalogText();

private:
    void updateFromUiState(const UIState& state);
    void refresh();

    QLabel* label;
    QLabel* catalog_; // empty while the catalog is open
};

} // namespace lumivant
