/*
 * Stacks two tools above two alternative folder views and shows the view that matches the folder
 * mode. The constructor builds and initialises the children, applies the current mode once, and
 * then follows each publication through updateFromUiState. That order matters, since the update
 * dereferences both views.
 */
#include "ui/organiser/DirBrowserPanel.h"

#include "app/UIStateStore.h"
#include "catalog/DirTreeView.h"
#include "ui/lists/FavDirListView.h"
#include "ui/organiser/FiltersTool.h"
#include "ui/organiser/FolderListTool.h"
#include "ui/organiser/PanelColumn.h"

#include <QVBoxLayout>

namespace lumivant {

namespace {
constexpr int kListGap = 3;
} // namespace

DirBrowserPanel::DirBrowserPanel(QWidget* parent)
    : QWidget(parent), filtersTool_(new FiltersTool(StylingCode::Top)),
      folderListTool_(new FolderListTool(StylingCode::Bottom)), dirTree_(nullptr), favorites_(nullptr) {
    QVBoxLayout* column = makePanelColumn(*this);
    filtersTool_->init();
    folderListTool_->init();
    column->addWidget(filtersTool_);
    column->addWidget(folderListTool_);
    column->addSpacing(kListGap);
    dirTree_ = new DirTreeView;
    column->addWidget(dirTree_);
    favorites_ = new FavDirListView;
    column->addWidget(favorites_);
    column->addSpacing(kListGap);

    // The mode as it stands now, then every later publication.
    updateFromUiState(UIStateStore::instance().uiState());
    disposables_.add(
        UIStateStore::instance().uiStateSubject().subscribe([this](const UIState& state) { updateFromUiState(state); }));
}

// The subscription's callback captures this panel, so it is ended before the members and child
// widgets are destroyed.
DirBrowserPanel::~DirBrowserPanel() { disposables_.dispose(); }

// Both views are hidden before one is shown, so they are not visible in the column together. A
// mode equal to neither name leaves both hidden.
void DirBrowserPanel::updateFromUiState(const UIState& state) {
    const std::string& mode = state.browser.directory.foldersMode;
    dirTree_->hide();
    favorites_->hide();
    dirTree_->setVisible(mode == folder_modes::all);
    favorites_->setVisible(mode == folder_modes::favorites);
}

} // namespace lumivant
