#include "catalog/DirTreeView.h"

#include "app/Handover.h"
#include "app/Log.h"
#include "app/UIStateStore.h"
#include "catalog/BrowserModel.h"
#include "catalog/DirTreeEntry.h"
#include "catalog/DirTreeListing.h"
#include "catalog/FsUtil.h"
#include "ui/widgets/ScrollArea.h"

#include <QPointer>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <filesystem>

namespace lumivant {

namespace {
constexpr int kAtEnd = -100; // createEntry's position for "after every row"
constexpr int kViewMargin = 2;

void markTreeContent(QWidget* widget) { widget->setProperty("dirTreeContent", true); }
} // namespace

DirTreeView::DirTreeView(QWidget* parent) : DirTreeView(parent, BrowserModel::instance(), UIStateStore::instance()) {}

DirTreeView::DirTreeView(QWidget* parent, BrowserModel& model, UIStateStore& store)
    : QWidget(parent), model_(model), store_(store) {
    setAttribute(Qt::WA_StyledBackground);
    setContentsMargins(0, 0, 0, 0);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kViewMargin, kViewMargin, kViewMargin, kViewMargin);

    content_ = new QWidget(this);
    content_->setAttribute(Qt::WA_StyledBackground);
    markTreeContent(content_);
    content_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(content_);

    // In no layout: resizeEvent gives it the view's size.
    scrollArea_ = new ScrollArea(content_);
    markTreeContent(scrollArea_);
    scrollArea_->setContentsMargins(0, 0, 0, 0);
    scrollArea_->setFrameStyle(0);
    scrollArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    container_ = new QWidget(this);
    markTreeContent(container_);
    container_->setFixedWidth(kContainerWidth);
    container_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    container_->setContentsMargins(0, 0, 0, 0);
    scrollArea_->setWidget(container_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    containerLayout_ = new QVBoxLayout(container_);
    containerLayout_->setSizeConstraint(QLayout::SetMinimumSize);
    containerLayout_->setAlignment(Qt::AlignTop);
    containerLayout_->setSpacing(0);
    containerLayout_->setContentsMargins(0, 0, 0, 0);

    // A scroll the user makes (the wheel) lets the selected row go; one the view makes does not.
    connect(scrollArea_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (!placing_) {
            keepSelectedInView_ = false;
        }
    });

    rootPaths_ = model_.volumeRoots();
    subscriptions_ += store_.uiStateSubject().subscribe([this](const UIState& ui) { onUiStateChanged(ui); });
    subscriptions_ += model_.foldersChanged().subscribe([this](int) { rebuild(); });
}

DirTreeView::~DirTreeView() {
    subscriptions_.dispose(); // the lanes go first: what waits is dropped, what runs is waited for
}

template <class Result, class Listing, class Done> void DirTreeView::listOffThread(Listing listing, Done done) {
    ++pendingListings_;
    // The view waits for its lane when destroyed, so `this` outlives the listing; a result
    // posted meanwhile goes with the view.
    openingLane_.post([this, listing = std::move(listing), done = std::move(done)](std::stop_token) mutable {
        Result result = listing();
        postTo(this, [this, result = std::move(result), done = std::move(done)]() mutable {
            --pendingListings_;
            done(result);
        });
    });
}

bool DirTreeView::showHidden() const { return store_.state().browser.directory.hiddenFolders; }

std::vector<DirTreeEntry*> DirTreeView::rows() const {
    std::vector<DirTreeEntry*> all;
    for (int i = 0; i < containerLayout_->count(); ++i) {
        if (auto* entry = qobject_cast<DirTreeEntry*>(containerLayout_->itemAt(i)->widget())) {
            all.push_back(entry);
        }
    }
    return all;
}

DirTreeEntry* DirTreeView::createEntry(const std::string& path, int position, int level) {
    auto* entry = new DirTreeEntry(path, level);
    if (position == kAtEnd) {
        containerLayout_->addWidget(entry);
    } else {
        containerLayout_->insertWidget(position + 1, entry);
    }
    // Shown now: Qt shows a widget added to a shown layout on a later turn only, and until then the
    // layout counts it as nothing, so the container's height and the scroll to the selected row
    // would depend on which comes first.
    entry->show();
    connect(entry, &DirTreeEntry::openClicked, this, &DirTreeView::toggleEntry);
    connect(entry, &DirTreeEntry::nameClicked, this, &DirTreeView::onNameClicked);
    connect(entry, &DirTreeEntry::nameDoubleClicked, this, &DirTreeView::onNameDoubleClicked);
    return entry;
}

void DirTreeView::rebuild() {
    planPending_ = true;
    // The newest rebuild wins: a plan waiting is replaced, and one running or on its way is
    // overtaken (its token stopped), so only the newest plan is ever built.
    planLane_.post([this, roots = rootPaths_, expanded = expandedPaths_, current = store_.state().browser.directory.current,
                    hidden = showHidden()](std::stop_token stop) {
        TreePlan plan = planTree(roots, expanded, current, hidden);
        if (stop.stop_requested()) return;
        postTo(this, [this, stop, plan = std::move(plan)] {
            if (stop.stop_requested()) return;
            planPending_ = false;
            build(plan);
        });
    });
}

void DirTreeView::build(const TreePlan& plan) {
    clearRows();
    ++rowsGeneration_;
    opening_.clear();
    for (const std::string& root : rootPaths_) {
        DirTreeEntry* entry = createEntry(root, kAtEnd, 0);
        if (entry->displayName().empty()) {
            entry->setDisplayName(model_.volumeLabel(root));
        }
        const auto found = plan.rootHasSubdirs.find(root);
        entry->setHasSubdirs(found != plan.rootHasSubdirs.end() && found->second);
        entries_.push_back(entry);
        openFromPlan(entry, plan);
    }
    fitContainer();
    selectionPending_ = true;
    QTimer::singleShot(kSelectDelayMs, this, [this] {
        selectionPending_ = false;
        selectPath(store_.state().browser.directory.current);
        keepSelectedInView_ = true;
        scrollToSelected();
    });
}

void DirTreeView::openFromPlan(DirTreeEntry* entry, const TreePlan& plan) {
    const auto found = plan.opened.find(entry->path());
    if (found == plan.opened.end()) {
        return;
    }
    insertChildren(entry, found->second);
    for (DirTreeEntry* child : entry->children()) {
        openFromPlan(child, plan);
    }
}

void DirTreeView::insertChildren(DirTreeEntry* entry, const FolderLevel& level) {
    // A folder that vanished or cannot be read lists nothing: its opener shows that.
    entry->setHasSubdirs(!level.subfolders.empty());
    entry->setOpen(true);
    int position = containerLayout_->indexOf(entry);
    for (std::size_t i = 0; i < level.subfolders.size(); ++i) {
        DirTreeEntry* child = createEntry(level.subfolders[i], position, entry->level() + 1);
        entry->addChild(child);
        child->setHasSubdirs(level.hasSubdirs[i]);
        ++position;
    }
    fitContainer();
}

// As tall as its rows and as wide as the panel: the layout's minimum-size constraint takes over
// the container's minimum, so its size is set here.
void DirTreeView::fitContainer() {
    containerLayout_->activate();
    container_->resize(kContainerWidth, containerLayout_->minimumSize().height());
}

void DirTreeView::clearRows() {
    const QScopedValueRollback placing(placing_, true); // the emptied container scrolls to the top
    while (QLayoutItem* item = containerLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    entries_.clear();
}

void DirTreeView::expandEntry(DirTreeEntry* entry) {
    if (entry->isOpen() || opening_.contains(entry->path())) {
        return;
    }
    opening_.insert(entry->path());
    QPointer<DirTreeEntry> target(entry);
    const std::uint64_t generation = rowsGeneration_;
    listOffThread<FolderLevel>(
        [path = entry->path(), hidden = showHidden()] { return listFolderLevel(path, hidden); },
        [this, target, generation, path = entry->path()](const FolderLevel& level) {
            if (generation != rowsGeneration_) {
                return; // the rows were rebuilt meanwhile
            }
            opening_.erase(path);
            if (target == nullptr || target->isOpen()) {
                return;
            }
            insertChildren(target, level);
            saveExpandedState();
        });
}

void DirTreeView::collapseEntry(DirTreeEntry* entry) {
    entry->setOpen(false);
    const std::vector<DirTreeEntry*> below = entry->descendants();
    entry->clearChildren();
    for (DirTreeEntry* row : below) {
        opening_.erase(row->path());
        containerLayout_->removeWidget(row);
        row->setParent(nullptr);
        delete row;
    }
    fitContainer();
}

void DirTreeView::toggleEntry(DirTreeEntry* entry) {
    if (entry->isOpen()) {
        collapseEntry(entry);
    } else {
        expandEntry(entry);
    }
    saveExpandedState();
}

void DirTreeView::selectEntry(DirTreeEntry* entry) {
    for (DirTreeEntry* row : rows()) {
        row->setSelected(row == entry);
    }
    saveExpandedState();
}

void DirTreeView::selectPath(const std::string& path) {
    for (DirTreeEntry* row : rows()) {
        row->setSelected(row->path() == path);
    }
    saveExpandedState();
}

DirTreeEntry* DirTreeView::selectedEntry() const {
    for (DirTreeEntry* row : rows()) {
        if (row->isSelected()) {
            return row;
        }
    }
    return nullptr;
}

void DirTreeView::saveExpandedState() {
    expandedPaths_.clear();
    const auto visit = [this](const auto& self, const DirTreeEntry* entry) -> void {
        if (!entry->isOpen()) {
            return;
        }
        bool childOpen = false;
        for (const DirTreeEntry* child : entry->children()) {
            if (child->isOpen()) {
                childOpen = true;
                self(self, child);
            }
        }
        if (!childOpen) {
            expandedPaths_.insert(entry->path());
        }
    };
    for (const DirTreeEntry* entry : entries_) {
        rootPaths_.insert(entry->path());
        visit(visit, entry);
    }
}

void DirTreeView::notifyDirSelected() {
    const DirTreeEntry* entry = selectedEntry();
    if (entry == nullptr) {
        return;
    }
    const std::string& path = entry->path();
    bool exists = false;
    try {
        exists = fsutil::exists(path);
    } catch (const std::filesystem::filesystem_error&) {
        // Not reachable: as good as gone.
    }
    if (!exists) {
        logToConsole("[Browser]", "DirectoryBrowser::notifyDirSelected - path not exists", path);
        return;
    }
    UIState& ui = store_.state();
    ui.browser.directory.current = path;
    ui.dirChosen = true;
    store_.publish();
}

void DirTreeView::onUiStateChanged(const UIState& ui) {
    if (!built_) {
        built_ = true;
        rebuild();
        return;
    }
    if (ui.dirChosen) {
        return; // the tree itself chose the folder
    }
    const DirTreeEntry* selected = selectedEntry();
    if (selected != nullptr && selected->path() == ui.browser.directory.current) {
        return;
    }
    rebuild();
}

void DirTreeView::onNameClicked(DirTreeEntry* entry) {
    selectEntry(entry);
    notifyDirSelected();
}

void DirTreeView::onNameDoubleClicked(DirTreeEntry* entry) {
    toggleEntry(entry);
    update();
}

void DirTreeView::scrollToSelected() {
    DirTreeEntry* selected = selectedEntry();
    if (selected == nullptr) {
        return;
    }
    const QScopedValueRollback placing(placing_, true);
    scrollArea_->ensureWidgetVisible(selected, kScrollMargin, kScrollMargin);
}

// The selected row stays in view while the view finds its size (a start-up's panels settle after
// the selection came), until the user scrolls the tree.
void DirTreeView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QScopedValueRollback placing(placing_, true);
    scrollArea_->setFixedSize(width(), height());
    if (keepSelectedInView_) {
        scrollToSelected();
    }
}

void DirTreeView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    scrollToSelected();
}

} // namespace lumivant
