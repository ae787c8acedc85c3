// The folder tree driven with QTest on the offscreen platform, over a fixture folder revealed
// through the "/" volume. The fixture lives below the build folder, not the system temp folder,
// whose thousands of entries every reveal through it would list.
#include "catalog/DirTreeView.h"

#include "catalog/DirTreeEntry.h"
#include "catalog/DirTreeLabels.h"
#include "ui/widgets/ScrollArea.h"

#include "BrowserTestSupport.h"
#include "support/ConsoleCapture.h"
#include "support/TestEnvironment.h"
#include "ui/UiTestSupport.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QThread>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace lumivant;

namespace {

constexpr int kWaitMs = 10000;

// <build>/test-output/catalog_dir_tree/<test>: Photos/2020, Photos/2021/Summer, Photo/x, Empty,
// .hidden, made afresh.
fs::path treeFixture() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const fs::path folder = test::outputDir("catalog_dir_tree") / info->name();
    fs::remove_all(folder);
    for (const char* sub : {"Photos/2020", "Photos/2021/Summer", "Photo/x", "Empty", ".hidden/inner"}) {
        fs::create_directories(folder / sub);
    }
    test::writeFile(folder / "Photos" / "file.jpg", "files are not rows");
    return folder;
}

class DirTree : public ::testing::Test {
protected:
    DirTree() {
        test::styledApplication();
        world.ui().browser.directory.current = (fixture / "Photos" / "2020").string();
        world.makeModel();
        view = std::make_unique<DirTreeView>(nullptr, *world.model, world.store);
        view->resize(300, 400);
        view->show();
    }

    // Publishes the working UI state with `current` and waits for the tree to settle.
    void publishCurrent(const fs::path& current) {
        world.ui().browser.directory.current = current.string();
        world.store.publish();
        settle();
    }
    // Waits for the listings and the delayed selection.
    void settle() { ASSERT_TRUE(QTest::qWaitFor([&] { return !view->isBusy(); }, kWaitMs)); }

    DirTreeEntry* row(const fs::path& path) const {
        for (DirTreeEntry* entry : view->rows()) {
            if (entry->path() == path.string()) {
                return entry;
            }
        }
        return nullptr;
    }
    static std::string openerState(const DirTreeEntry* entry) {
        return entry->opener()->property("isOpen").toString().toStdString();
    }
    // The rows directly below `entry` in the shown order, as paths.
    std::vector<std::string> rowsBelow(const DirTreeEntry* entry, std::size_t n) const {
        const std::vector<DirTreeEntry*> all = view->rows();
        std::vector<std::string> paths;
        const auto at = std::find(all.begin(), all.end(), entry);
        for (auto it = at + 1; it != all.end() && paths.size() < n; ++it) {
            paths.push_back((*it)->path());
        }
        return paths;
    }

    fs::path fixture = treeFixture();
    test::BrowserWorld world;
    std::unique_ptr<DirTreeView> view;
};

TEST_F(DirTree, OnePublicationOpensTheChainToTheCurrentFolderAndSelectsIt) {
    EXPECT_TRUE(view->rows().empty()) << "nothing before the first publication";
    EXPECT_TRUE(view->rootPaths().contains("/"));
    publishCurrent(fixture / "Photos" / "2020");

    DirTreeEntry* current = view->selectedEntry();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->path(), (fixture / "Photos" / "2020").string());
    EXPECT_EQ(view->expandedPaths(), (std::set<std::string>{(fixture / "Photos" / "2020").string()}));
    // Every folder on the way is open, root first.
    for (fs::path p = fixture / "Photos"; p != p.parent_path(); p = p.parent_path()) {
        ASSERT_NE(row(p), nullptr) << p;
        EXPECT_TRUE(row(p)->isOpen()) << p;
        EXPECT_EQ(openerState(row(p)), "open") << p;
    }
    EXPECT_EQ(view->entries().front()->path(), "/");
    EXPECT_EQ(view->entries().front()->level(), 0);
    // Subfolders in name order without case, hidden ones left out, each with its opener.
    const DirTreeEntry* fixtureRow = row(fixture);
    ASSERT_NE(fixtureRow, nullptr);
    EXPECT_EQ(rowsBelow(fixtureRow, 5),
              (std::vector<std::string>{(fixture / "Empty").string(), (fixture / "Photo").string(),
                                        (fixture / "Photos").string(), (fixture / "Photos" / "2020").string(),
                                        (fixture / "Photos" / "2021").string()}));
    for (const fs::path& p : {fixture / "Empty", fixture / "Photos" / "2021", fixture / "Photo"}) {
        ASSERT_NE(row(p), nullptr) << p;
    }
    EXPECT_EQ(openerState(row(fixture / "Empty")), "no_dirs");
    EXPECT_EQ(openerState(current), "no_dirs") << "a leaf";
    EXPECT_EQ(openerState(row(fixture / "Photos" / "2021")), "closed");
    EXPECT_FALSE(row(fixture / "Photo")->isOpen()) << "no folder was kept open yet";
    EXPECT_EQ(openerState(row(fixture / "Photo")), "closed");
    EXPECT_EQ(row(fixture / ".hidden"), nullptr);
    // Geometry: fixed rows, indented 10 per level.
    EXPECT_EQ(current->height(), 24);
    EXPECT_EQ(current->nameLabel()->x(), current->level() * 10 + 28);
    EXPECT_EQ(current->opener()->geometry(), QRect(current->level() * 10 + 8, 4, 16, 16));
    EXPECT_EQ(current->level(), fixtureRow->level() + 2);
    EXPECT_TRUE(current->isSelected());
    EXPECT_TRUE(current->nameLabel()->property("isSelected").toBool());
    EXPECT_EQ(view->container()->width(), 250);
}

TEST_F(DirTree, TheOpenerInsertsChildRowsBelowAndDeletesThemAgain) {
    publishCurrent(fixture / "Photos" / "2020");
    DirTreeEntry* year = row(fixture / "Photos" / "2021");
    ASSERT_NE(year, nullptr);
    const std::size_t before = view->rows().size();
    QTest::mouseClick(year->opener(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return year->isOpen(); }, kWaitMs));
    EXPECT_EQ(rowsBelow(year, 1), std::vector<std::string>{(fixture / "Photos" / "2021" / "Summer").string()});
    ASSERT_NE(row(fixture / "Photos" / "2021" / "Summer"), nullptr);
    EXPECT_EQ(row(fixture / "Photos" / "2021" / "Summer")->level(), year->level() + 1);
    EXPECT_EQ(view->rows().size(), before + 1);
    EXPECT_EQ(openerState(year), "open");
    // The press reaches the row too: it is chosen as the current folder.
    EXPECT_EQ(world.ui().browser.directory.current, year->path());

    QTest::mouseClick(year->opener(), Qt::LeftButton);
    EXPECT_FALSE(year->isOpen());
    EXPECT_EQ(openerState(year), "closed");
    EXPECT_EQ(row(fixture / "Photos" / "2021" / "Summer"), nullptr);
    EXPECT_EQ(view->rows().size(), before);
    EXPECT_TRUE(year->children().empty());
}

TEST_F(DirTree, ANameClickChoosesTheFolderWithoutRebuilding) {
    publishCurrent(fixture / "Photos" / "2020");
    const std::vector<DirTreeEntry*> before = view->rows();
    int publications = 0;
    bool chosenInTree = false;
    const rx::Disposable seen = world.store.uiStateSubject().subscribe([&](const UIState& ui) {
        ++publications;
        chosenInTree = ui.dirChosen;
    });
    DirTreeEntry* empty = row(fixture / "Empty");
    ASSERT_NE(empty, nullptr);
    const QPointer<DirTreeEntry> kept(empty);
    QTest::mouseClick(empty->nameLabel(), Qt::LeftButton);
    settle();
    EXPECT_EQ(world.ui().browser.directory.current, (fixture / "Empty").string());
    EXPECT_EQ(publications, 1);
    EXPECT_TRUE(chosenInTree);
    EXPECT_FALSE(world.ui().dirChosen) << "cleared after the publication";
    EXPECT_EQ(view->selectedEntry(), empty);
    EXPECT_EQ(view->rows(), before) << "the same rows";

    // A folder chosen elsewhere rebuilds the tree.
    publishCurrent(fixture / "Photos" / "2021");
    ASSERT_NE(view->selectedEntry(), nullptr);
    EXPECT_EQ(view->selectedEntry()->path(), (fixture / "Photos" / "2021").string());
    EXPECT_TRUE(kept.isNull()) << "rows made again";
}

TEST_F(DirTree, ADoubleClickSelectsAndToggles) {
    publishCurrent(fixture / "Photos" / "2020");
    DirTreeEntry* year = row(fixture / "Photos" / "2021");
    ASSERT_NE(year, nullptr);
    QTest::mouseDClick(year->nameLabel(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return year->isOpen(); }, kWaitMs));
    EXPECT_EQ(view->selectedEntry(), year);
    EXPECT_EQ(world.ui().browser.directory.current, year->path());
    EXPECT_NE(row(fixture / "Photos" / "2021" / "Summer"), nullptr);
    EXPECT_EQ(view->expandedPaths(), (std::set<std::string>{(fixture / "Photos" / "2020").string(), year->path()}))
        << "2020 was opened by its reveal";
    QTest::mouseDClick(year->nameLabel(), Qt::LeftButton);
    EXPECT_FALSE(year->isOpen());
    EXPECT_EQ(row(fixture / "Photos" / "2021" / "Summer"), nullptr);
}

TEST_F(DirTree, FoldersChangedRebuildsWithTheKeptFoldersOpenAndHiddenOnesWhenAsked) {
    publishCurrent(fixture / "Photos" / "2020");
    DirTreeEntry* year = row(fixture / "Photos" / "2021");
    ASSERT_NE(year, nullptr);
    QTest::mouseClick(year->opener(), Qt::LeftButton); // opens 2021 and chooses it
    ASSERT_TRUE(QTest::qWaitFor([&] { return year->isOpen(); }, kWaitMs));
    const std::vector<DirTreeEntry*> before = view->rows();

    world.ui().browser.directory.hiddenFolders = true;
    world.model->notifyFoldersChanged(true);
    settle();
    EXPECT_NE(view->rows(), before) << "all rows made again";
    for (const char* sub : {"Photos/2021", "Photos/2020", "Photo", "Empty"}) {
        ASSERT_NE(row(fixture / sub), nullptr) << sub;
    }
    EXPECT_TRUE(row(fixture / "Photos" / "2021")->isOpen());
    EXPECT_TRUE(row(fixture / "Photos" / "2020")->isOpen());
    EXPECT_TRUE(row(fixture / "Photo")->isOpen()) << "\"Photo\" is a prefix of the kept \".../Photos/...\"";
    EXPECT_FALSE(row(fixture / "Empty")->isOpen());
    ASSERT_NE(row(fixture / ".hidden"), nullptr);
    EXPECT_EQ(openerState(row(fixture / ".hidden")), "closed");
    ASSERT_NE(view->selectedEntry(), nullptr);
    EXPECT_EQ(view->selectedEntry()->path(), (fixture / "Photos" / "2021").string());
}

TEST_F(DirTree, ADoubledSeparatorStopsTheReveal) {
    publishCurrent(fixture.string() + "/Photos//2020");
    ASSERT_NE(row(fixture / "Photos"), nullptr);
    EXPECT_TRUE(row(fixture / "Photos")->isOpen());
    ASSERT_NE(row(fixture / "Photos" / "2020"), nullptr);
    EXPECT_FALSE(row(fixture / "Photos" / "2020")->isOpen());
    EXPECT_EQ(view->selectedEntry(), nullptr);
}

TEST_F(DirTree, AFolderDeletedAfterListingChangesNothing) {
    publishCurrent(fixture / "Photos" / "2020");
    const test::ConsoleCapture console;
    fs::remove_all(fixture / "Empty");
    int publications = 0;
    const rx::Disposable seen = world.store.uiStateSubject().subscribe([&](const UIState&) { ++publications; });
    ASSERT_NE(row(fixture / "Empty"), nullptr);
    QTest::mouseClick(row(fixture / "Empty")->nameLabel(), Qt::LeftButton);
    EXPECT_TRUE(console.has(
                             "DirectoryBrowser::notifyDirSelected - path not exists " + (fixture / "Empty").string()));
    EXPECT_EQ(publications, 0);
    EXPECT_EQ(world.ui().browser.directory.current, (fixture / "Photos" / "2020").string());
}

// The current folder removed while shown: the browser lists nothing, and its row, opened again,
// shows that it has no subfolders.
TEST_F(DirTree, TheRowOfARemovedCurrentFolderShowsNoSubfolders) {
    publishCurrent(fixture / "Photos");
    DirTreeEntry* photos = row(fixture / "Photos");
    ASSERT_NE(photos, nullptr);
    ASSERT_TRUE(photos->isOpen());
    fs::remove_all(fixture / "Photos");
    EXPECT_NO_THROW(world.model->reload());
    EXPECT_TRUE(world.model->visibleItems().empty());
    QTest::mouseClick(photos->opener(), Qt::LeftButton); // closes
    QTest::mouseClick(photos->opener(), Qt::LeftButton); // opens: nothing to list
    settle();
    EXPECT_TRUE(photos->isOpen());
    EXPECT_TRUE(photos->children().empty());
    EXPECT_EQ(openerState(photos), "no_dirs");
}

// The selection comes while the view is tall enough to show the current folder's row unscrolled,
// and the view then gets its smaller, final height (a start-up's panels settle after the tree
// does): the row is scrolled into view, until the user scrolls the tree. A view hidden while the
// selection comes shows the row once shown.
TEST_F(DirTree, TheSelectedRowStaysInViewWhileTheViewFindsItsSizeUntilTheUserScrolls) {
    QScrollBar* bar = view->scrollArea()->verticalScrollBar();
    const auto selectedInView = [&] {
        const DirTreeEntry* selected = view->selectedEntry();
        const QWidget* port = view->scrollArea()->viewport();
        return selected != nullptr && port->rect().contains(QRect(selected->mapTo(port, QPoint(0, 0)), selected->size()));
    };
    view->resize(300, 6000);
    publishCurrent(fixture / "Photos" / "2020");
    ASSERT_TRUE(selectedInView());
    ASSERT_EQ(bar->value(), 0) << "the row shows without a scroll";
    for (const int height : {150, 120}) {
        view->resize(300, height);
        EXPECT_TRUE(selectedInView()) << "at " << height << " px: scrolled to " << bar->value();
        EXPECT_GT(bar->value(), 0);
    }

    // The user scrolls the tree back to the top: a later change of size leaves it there.
    for (int notch = 0; notch < 500 && bar->value() > 0; ++notch) {
        QWheelEvent wheel(QPointF(50, 50), view->scrollArea()->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(),
                          QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view->scrollArea()->viewport(), &wheel);
    }
    ASSERT_EQ(bar->value(), 0);
    view->resize(300, 110);
    EXPECT_EQ(bar->value(), 0);

    view->hide();
    publishCurrent(fixture / "Photos" / "2021" / "Summer");
    view->resize(300, 130);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    ASSERT_NE(view->selectedEntry(), nullptr);
    EXPECT_EQ(view->selectedEntry()->path(), (fixture / "Photos" / "2021" / "Summer").string());
    EXPECT_TRUE(selectedInView()) << "shown after the selection came";
}

// The current folder renamed while shown: the browser model follows it and the tree shows the
// new name, selected, with no row of the old one left.
TEST_F(DirTree, ARenamedCurrentFolderIsShownSelectedUnderItsNewName) {
    publishCurrent(fixture / "Photos" / "2020");
    world.model->reload(); // listed, so watched
    fs::rename(fixture / "Photos" / "2020", fixture / "Photos" / "2020 Trip");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const DirTreeEntry* selected = view->selectedEntry();
            return !view->isBusy() && selected != nullptr && selected->path() == (fixture / "Photos" / "2020 Trip").string();
        },
        kWaitMs))
        << (view->selectedEntry() ? view->selectedEntry()->path() : std::string("no row selected"));
    EXPECT_EQ(row(fixture / "Photos" / "2020"), nullptr);
    EXPECT_EQ(world.ui().browser.directory.current, (fixture / "Photos" / "2020 Trip").string());
}

// A row added to a shown layout is shown by Qt on a later turn of the event loop only. On a busy
// start the 20 ms of the selection passed before that turn came: the rows were still hidden, the
// tree no taller than nothing, and it stayed at its top ("/") once the rows appeared. Driven here
// in that order: the turn that builds the rows, then the selection, then Qt's deferred showing.
TEST_F(DirTree, TheSelectedRowIsInViewWhenTheSelectionComesBeforeQtShowsTheRows) {
    view->resize(300, 150);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    world.ui().browser.directory.current = (fixture / "Photos" / "2020").string();
    world.store.publish();
    // One pass of the event loop at a time: what the pass that builds the rows posts stays queued.
    QElapsedTimer waited;
    waited.start();
    while (view->rows().empty() && waited.elapsed() < kWaitMs) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    ASSERT_FALSE(view->rows().empty());
    std::vector<QPointer<DirTreeEntry>> built;
    for (DirTreeEntry* entry : view->rows()) {
        built.emplace_back(entry);
        QCoreApplication::removePostedEvents(entry, QEvent::MetaCall); // Qt's deferred show, held back
    }
    QThread::msleep(DirTreeView::kSelectDelayMs + 10);
    settle();
    ASSERT_NE(view->selectedEntry(), nullptr);
    for (const QPointer<DirTreeEntry>& entry : built) {
        ASSERT_NE(entry, nullptr);
        QMetaObject::invokeMethod(entry, "_q_showIfNotHidden"); // the deferred show comes now
    }
    QCoreApplication::processEvents();

    const DirTreeEntry* selected = view->selectedEntry();
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(selected->path(), (fixture / "Photos" / "2020").string());
    const QWidget* port = view->scrollArea()->viewport();
    EXPECT_TRUE(port->rect().contains(QRect(selected->mapTo(port, QPoint(0, 0)), selected->size())))
        << "the tree stays at " << view->scrollArea()->verticalScrollBar()->value() << " px, the row lies at "
        << selected->mapTo(view->container(), QPoint(0, 0)).y();
}

} // namespace
