#pragma once
// The browser's folder tree: one row per volume, rows that open one level at a time to show
// their subfolders, and the marked row of the browser's current folder. Choosing a row makes its
// folder the current folder (UIState's browser.directory.current, published with `dirChosen`).
//
// The tree follows the UI state: the first publication builds it, and a publication whose current
// folder the tree does not show selected (and that did not come from the tree) rebuilds it, as
// does the browser model's `foldersChanged`. A rebuild keeps the folders that were open
// (`expandedPaths`, by plain prefix) and opens the path to the current folder.
//
// Folders are listed off the GUI thread: a rebuild plans every listing in the view's plan lane (the
// newest rebuild wins) and then builds all rows at once; opening a row lists it in the view's
// opening lane and inserts the rows when the listing is back. Results of an outdated rebuild or of
// a deleted row are dropped.
#include "app/BackgroundWork.h"
#include "app/Subject.h"

#include <QWidget>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QVBoxLayout;

namespace lumivant {

class BrowserModel;
class DirTreeEntry;
class ScrollArea;
struct FolderLevel;
struct TreePlan;
struct UIState;
class UIStateStore;

class DirTreeView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kContainerWidth = 250;
    static constexpr int kSelectDelayMs = 20;
    static constexpr int kScrollMargin = 50;

    // Over BrowserModel::instance() and UIStateStore::instance().
    explicit DirTreeView(QWidget* parent = nullptr);
    DirTreeView(QWidget* parent, BrowserModel& model, UIStateStore& store);
    ~DirTreeView() override;

    // Lists the roots, the folders kept open and the path to the current folder, then replaces
    // every row; 20 ms later selects the current folder's row and scrolls it into view, where it
    // stays while the view changes size until the user scrolls the tree.
    void rebuild();
    // Opens a closed row: its subfolders are listed and their rows inserted below it.
    void expandEntry(DirTreeEntry* entry);
    // Closes a row and deletes every row below it.
    void collapseEntry(DirTreeEntry* entry);
    void toggleEntry(DirTreeEntry* entry);
    void selectEntry(DirTreeEntry* entry);
    void selectPath(const std::string& path);
    DirTreeEntry* selectedEntry() const;
    // Recomputes `expandedPaths`: the open rows none of whose children is open.
    void saveExpandedState();
    // The selected row's folder becomes the current folder (published with `dirChosen`); a folder
    // that no longer exists changes nothing and is only written to the debug output.
    void notifyDirSelected();

    bool isBuilt() const { return built_; }
    const std::set<std::string>& rootPaths() const { return rootPaths_; }
    const std::set<std::string>& expandedPaths() const { return expandedPaths_; }
    // The volume rows in the order made.
    const std::vector<DirTreeEntry*>& entries() const { return entries_; }
    // Every row, in the order shown.
    std::vector<DirTreeEntry*> rows() const;
    QWidget* container() const { return container_; }
    ScrollArea* scrollArea() const { return scrollArea_; }
    // Listings not yet applied (a rebuild or openings), or a rebuild's selection not yet made.
    bool isBusy() const { return planPending_ || pendingListings_ > 0 || selectionPending_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void onUiStateChanged(const UIState& ui);
    void onNameClicked(DirTreeEntry* entry);
    void onNameDoubleClicked(DirTreeEntry* entry);
    DirTreeEntry* createEntry(const std::string& path, int position, int level);
    void build(const TreePlan& plan);
    void openFromPlan(DirTreeEntry* entry, const TreePlan& plan);
    void insertChildren(DirTreeEntry* entry, const FolderLevel& level);
    void clearRows();
    void fitContainer();
    void scrollToSelected();
    bool showHidden() const;
    // Runs `listing` on the view's opening lane, then `done` on the GUI thread unless the view is gone.
    template <class Result, class Listing, class Done> void listOffThread(Listing listing, Done done);

    BrowserModel& model_;
    UIStateStore& store_;
    std::set<std::string> rootPaths_;
    std::set<std::string> expandedPaths_;
    bool built_ = false;
    QWidget* content_;
    ScrollArea* scrollArea_;
    QWidget* container_;
    QVBoxLayout* containerLayout_;
    std::vector<DirTreeEntry*> entries_;
    std::set<std::string> opening_;         // rows whose listing is on its way
    std::uint64_t rowsGeneration_ = 0;      // counts the builds: openings of older rows are dropped
    bool planPending_ = false; // a rebuild's plan is on its way
    int pendingListings_ = 0;  // openings on their way
    bool selectionPending_ = false;
    bool keepSelectedInView_ = false; // from a selection until the user scrolls
    bool placing_ = false;            // the view itself moves the rows (no user scroll)
    rx::CompositeDisposable subscriptions_;
    // Last: ended (and waited for) first.
    BackgroundLane openingLane_{"[Folders] listing"};
    BackgroundLane planLane_{"[Folders] plan", BackgroundLane::Kind::newestWins};
};

} // namespace lumivant
