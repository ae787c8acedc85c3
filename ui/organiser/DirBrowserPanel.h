#pragma once
// The browser's folder panel: the "Files" and "Folders" tools, then either the tree of all folders
// or the list of favourite folders, by the folder-list mode of each published UI state (neither
// while the mode is not set). GUI thread only.
#include "app/Subject.h"

#include <QWidget>

namespace lumivant {

class DirTreeView;
class FavDirListView;
class FiltersTool;
class FolderListTool;
struct UIState;

class DirBrowserPanel : public QWidget {
    Q_OBJECT
public:
    explicit DirBrowserPanel(QWidget* parent = nullptr);
    ~DirBrowserPanel() override;

    void updateFromUiState(const UIState& state);

    FiltersTool* filtersTool() const { return filtersTool_; }
    FolderListTool* folderListTool() const { return folderListTool_; }
    DirTreeView* dirTree() const { return dirTree_; }
    FavDirListView* favorites() const { return favorites_; }

private:
    rx::CompositeDisposable disposables_;
    FiltersTool* filtersTool_;
    FolderListTool* folderListTool_;
    DirTreeView* dirTree_;
    FavDirListView* favorites_;
};

} // namespace lumivant
