/*
 * Turns clicks on a two-way switch and a header heart into a folders mode and favourites commands,
 * and sets both controls again from each published UI state. The constructor makes the heart and
 * subscribes; addContents makes the switch later and connects all the clicks. A mode click ends in
 * a publication, which comes back through updateFromUiState.
 */
#include "ui/organiser/FolderListTool.h"

#include "app/UIStateStore.h"
#include "catalog/BrowserModel.h"
#include "ui/CommandHandlerLinks.h"
#include "ui/ToolHeader.h"
#include "ui/widgets/ButtonRowSwitch.h"
#include "ui/widgets/IconButton.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace lumivant {

namespace {
// The switch's own button values, which also look up its buttons. The state holds folder_modes
// names instead; updateFromUiState and the two mode slots translate between them.
constexpr const char* kAllFolders = "all_folders";
constexpr const char* kFavoriteFolders = "fav_folders";
constexpr int kSwitchButtonWidth = 100;
} // namespace

FolderListTool::FolderListTool(StylingCode styling) : Tool(styling, true) {
    header()->titleLabel->setText(QStringLiteral("Folders"));
    header()->resetButton->hide();
    header()->onOffSwitch->hide();
    favoriteButton = new IconButton("iconButton22", "likeButton");
    favoriteButton->setCheckable(true);
    favoriteButton->setToolTip(QStringLiteral("Add/Remove selected folder to Favorites"));
    header()->addHeaderWidget(favoriteButton);
    disposables.add(
        UIStateStore::instance().uiStateSubject().subscribe([this](const UIState& state) { updateFromUiState(state); }));
}

std::string FolderListTool::toolName() const { return tool_keys::folderList; }

void FolderListTool::addContents() {
    modeSwitch = new ButtonRowSwitch({{kAllFolders, "All Folders"}, {kFavoriteFolders, "Favorites"}},
                                     kSwitchButtonWidth, "", this);
    bodyLayout()->addWidget(modeSwitch);
    connect(favoriteButton, SIGNAL(clicked()), this, SLOT(handleAddRemoveFavorite()));
    connect(modeSwitch->buttonForValue(kAllFolders), SIGNAL(clicked()), this, SLOT(handle_AllFolder()));
    connect(modeSwitch->buttonForValue(kFavoriteFolders), SIGNAL(clicked()), this, SLOT(handle_Favorites()));
}

void FolderListTool::setupControls() { setToolEnabled(true); }

// The subscription starts in the constructor, so a state can arrive before addContents has made
// the switch; hence the null test. The heart needs none. Any mode other than favourites shows as
// "All Folders".
void FolderListTool::updateFromUiState(const UIState& state) {
    const auto& directory = state.browser.directory;
    if (modeSwitch) {
        modeSwitch->setValue(directory.foldersMode == folder_modes::favorites ? kFavoriteFolders : kAllFolders);
    }
    favoriteButton->setChecked(std::ranges::find(directory.favorites, directory.current) != directory.favorites.end());
}

// A refused add (not in the all-folders mode) leaves the heart checked until the next publication.
void FolderListTool::handleAddRemoveFavorite() {
    // The click has already toggled the button, so its checked state is the wanted one: checked
    // now means add.
    if (favoriteButton->isChecked()) {
        links::addDirToFavorites();
    } else {
        links::removeDirFromFavorites();
    }
}

void FolderListTool::handle_AllFolder() { setFoldersMode(folder_modes::all); }

void FolderListTool::handle_Favorites() { setFoldersMode(folder_modes::favorites); }

// The mode is written first, so that the reload and the subscribers both run with the new value in
// place.
void FolderListTool::setFoldersMode(const char* mode) {
    UIStateStore::instance().uiState().browser.directory.foldersMode = mode;
    BrowserModel::instance().reload();
    UIStateStore::instance().publish();
}

} // namespace lumivant
