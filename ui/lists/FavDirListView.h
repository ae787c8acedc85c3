#pragma once
// The favourite folders of the browser's folder panel, one 250 x 50 cell per folder in the user's
// order, the current folder's cell selected. A click makes its folder the browser's current folder.
// Filled by the first UIState publication after it is made. GUI thread only.
#include "ui/lists/BaseListView.h"

namespace lumivant {

class FavDirListView : public BaseListView {
    Q_OBJECT
public:
    static constexpr QSize kCell{250, 50};

    explicit FavDirListView(QWidget* parent = nullptr);

    // New cells only when the favourites changed; the selection follows the current folder.
    void rebuild();

protected:
    void onItemClicked(int index) override;

private:
    void selectCurrentFolder();
};

} // namespace lumivant
