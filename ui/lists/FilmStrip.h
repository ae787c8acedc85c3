#pragma once
// The editor's film strip: one row of 80 x 80 thumbnails of the session's open documents with the
// current one selected. A click, or the left and right arrow commands, makes the chosen document
// current 40 ms later; the strip follows the session's document list and never rebuilds itself
// on a switch. Shown by its panel only in the editor with at least two documents. GUI thread only.
#include "ui/lists/BaseListView.h"

namespace lumivant {

class FilmStrip : public BaseListView {
    Q_OBJECT
public:
    static constexpr int kCellSize = 80;
    static constexpr int kGap = 4;
    static constexpr int kSwitchDelayMs = 40;

    explicit FilmStrip(QWidget* parent = nullptr);

    // One cell per open document, reusing the cells of paths still open; the current document's
    // cell selected quietly. Only in the editor workspace with at least two documents; with none
    // (the editor closed) no cell is kept.
    void rebuild();
    // Makes the selected cell's document current when it is not already.
    void switchToSelected();

public slots:
    void key_Left();
    void key_Right();

protected:
    void onItemClicked(int index) override;
};

} // namespace lumivant
