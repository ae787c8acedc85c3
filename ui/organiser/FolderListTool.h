#pragma once
// The browser's "Folders" tool: a switch between the tree of all folders and the list of
// favourite folders, and a heart in the header that adds the current folder to the favourites or
// removes it. The switch and the heart follow every published UI state. GUI thread only.
#include "ui/Tool.h"

namespace lumivant {

class ButtonRowSwitch;
class IconButton;
struct UIState;

class FolderListTool : public Tool {
    Q_OBJECT
public:
    explicit FolderListTool(StylingCode styling);

    void addContents() override;
    void setupControls() override;
    std::string toolName() const override;

    void updateFromUiState(const UIState& state);

    IconButton* favoriteButton = nullptr;
    ButtonRowSwitch* modeSwitch = nullptr;

private slots:
    void handleAddRemoveFavorite();
    void handle_Favorites();
    void handle_AllFolder();

private:
    void setFoldersMode(const char* mode);
};

} // namespace lumivant
