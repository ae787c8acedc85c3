#pragma once
// The browser's grid of images: a Vertical, multi-selection list of BrowserItem cells that mirrors
// the browser model. On every UIState publication it has the model list again, then rebuilds its
// cells from the model's visible items (an unchanged list only copies the selection; otherwise
// cells of the same identifier and project are reused) and copies the model's selection onto
// them; a click hands the cells' selection back to the model. Arrows, Return and the full-screen
// preview come as commands bound to its slots. The list shows the cells near the screen (a screen
// above, two below); a cell makes its contents when it is first shown, and at most a few hundred
// cells keep theirs.
#include "ui/lists/BaseListView.h"

#include <string>

namespace lumivant {

class BrowserImageList : public BaseListView {
    Q_OBJECT
public:
    explicit BrowserImageList(QWidget* parent);

    // Cells for the model's visible items at the cell size of the grid's "show info" flag.
    void rebuild();
    // Every cell selected exactly when the model has it selected.
    void refreshSelection();
    // refreshInfo and refreshRendered of the selected cells, respectively of every cell with the
    // identifier.
    void refreshSelectedItems();
    void refreshItemsWithId(const std::string& identifier);
    // False while hidden or empty; true when a cell is selected; otherwise selects the first cell
    // quietly (the model is not told) and gives false.
    bool ensureSelection();

public slots:
    void fullscreenPreview();
    void key_Up();
    void key_Down();
    void key_Left();
    void key_Right();
    void key_Return();

protected:
    // Opens the selected images in the editor.
    void onItemDoubleClicked(int index) override;
    // The model takes the selected identifiers (it publishes UIState), then UIState is published
    // once more.
    void afterClick() override;

private:
    void moveSelection(int step);
    // Past a bound of cells holding their contents, the hidden ones farthest from the screen
    // drop theirs: leaving a folder scrolled through deletes few full cells.
    void dropFarContents();
};

} // namespace lumivant
