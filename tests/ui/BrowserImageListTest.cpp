// The browser grid over the real browser model on a temporary folder, the real catalog of the
// private data home, the session services and the command tables, on the tests' private Xvfb:
// layout and arrows over nine JPEGs, Return and double clicks running the editor command, what
// each cell shows (name, date, pixel size, film line, stars), the cell sizes of the grid's flags,
// bad files and folders, stars and context menus, project mode, and names that look like markup.
#include "ui/lists/BrowserImageList.h"
#include "ui/lists/BrowserItem.h"
#include "ui/lists/ListMenus.h"

#include "app/Paths.h"
#include "app/UIStateNames.h"
#include "app/UIStateStore.h"
#include "catalog/BrowserModel.h"
#include "catalog/CatalogRepository.h"
#include "commands/Command.h"
#include "commands/CommandKeys.h"
#include "commands/CommandManager.h"
#include "profiles/CoreAssetsManager.h"
#include "session/EditorSession.h"
#include "session/RenderState.h"
#include "ui/widgets/DeferredImage_Loaded.h"
#include "ui/widgets/DeferredImage_Rendered.h"
#include "ui/widgets/ScrollArea.h"
#include "ui/widgets/ThumbnailRatingWidget.h"

#include "ListsTestSupport.h"
#include "PictureCompare.h"
#include "support/DialogWatcher.h"

#include <QBoxLayout>
#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QTest>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace lumivant;
namespace fs = std::filesystem;

namespace {

constexpr int kLoadWaitMs = 60000; // previews load on threads of a shared, busy machine

// A registered, shown main window: pictures take its screen's pixel ratio and display profile.
void registerMainWindow() {
    // The static's initialiser runs once per process, so the window is made by the first test and
    // shared by the later ones. It is never deleted, which keeps the pointer in the state store
    // valid between tests.
    static QWidget* const window = [] {
        auto* w = new QWidget;
        w->resize(10, 10);
        w->show();
        UIStateStore::instance().mainWindow = w;
        return w;
    }();
    (void)window;
}

// The folder and the grid are new for each test, but the state store, the model, the catalog, the
// command manager and the editor session are the process's. What a test changes in those stays for
// the next one unless SetUp resets it or the test undoes it.
class GridTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerMainWindow();
        folder = test::makeTempDir("grid");
        UIState& ui = test::browseFolder(folder.string());
        // The default flags are put back because the flags test ends with square cells switched
        // on, and the sizes expected elsewhere are those of the defaults.
        ui.browser.grid = UIState::Browser::Grid{};
        ui.browser.filmPreview = true;
        BrowserModel::instance().setSelection({});
        grid = std::make_unique<BrowserImageList>(nullptr);
        grid->resize(830, 800);
        grid->show();
        // Cells load only while shown, so a test starts with a grid that is really on the screen.
        // It is still empty: the files are written later and appear with the next publication.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
    }
    void TearDown() override {
        // The grid goes first, so clearing the selection reaches no cells, and the wait below only
        // has to see the work they had started run out.
        grid.reset();
        BrowserModel::instance().setSelection({});
        // Work of the deleted cells still running must not outlive the process's services.
        EXPECT_TRUE(QTest::qWaitFor(
            [] { return DeferredImage_Loaded::activeLoads() == 0 && RenderState::instance().running() == 0; },
            kLoadWaitMs));
    }

    // The colour is in OpenCV's order, blue, green, red. The light rectangle runs from a quarter
    // to half of each side, for 300x200 from (75, 50) to (150, 100), so the outer parts keep the
    // plain colour that the picture tests look for. A failed write is reported with EXPECT, since
    // ASSERT cannot be used in a function that returns a value.
    std::string writeJpeg(const std::string& name, cv::Scalar colour = {40, 120, 200}, int width = 300,
                          int height = 200) {
        const std::string path = (folder / name).string();
        cv::Mat image(height, width, CV_8UC3, colour);
        cv::rectangle(image, {width / 4, height / 4}, {width / 2, height / 2}, cv::Scalar(250, 250, 250), cv::FILLED);
        EXPECT_TRUE(cv::imwrite(path, image));
        return path;
    }
    // Gives imga.jpg, imgb.jpg and so on, names that sort in the order they were written. The
    // tests rely on this when they take paths[i] to be the file of cell(i). The letter is 'a' plus
    // the index, so counts above 26 would run past 'z'.
    std::vector<std::string> writeJpegs(int count) {
        std::vector<std::string> paths;
        for (int i = 0; i < count; ++i) {
            paths.push_back(writeJpeg(std::string("img") + char('a' + i) + ".jpg", cv::Scalar(20 * i, 90, 200 - 10 * i)));
        }
        return paths;
    }
    static void publish() { UIStateStore::instance().publish(); }
    // The cast is unchecked, as this grid's items are browser cells. An index outside the list, a
    // negative one included, makes at() throw instead of reading past the end.
    BrowserItem* cell(int index) const {
        return static_cast<BrowserItem*>(grid->items().at(static_cast<std::size_t>(index)));
    }
    // Reads the flags of the cells, not the model's selection. The two can differ, for instance
    // after the first arrow key, so the tests compare both.
    std::vector<int> selectedIndexes() const {
        std::vector<int> indexes;
        for (std::size_t i = 0; i < grid->items().size(); ++i)
            if (grid->items()[i]->isSelected()) indexes.push_back(static_cast<int>(i));
        return indexes;
    }
    // Runs the command by its key, with no key press sent to the grid, then lets queued events be
    // delivered so that the caller can check the result directly.
    static void run(const char* key) {
        CommandManager::instance().execute(key, CommandArgs{});
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    // The pixel size is shown only once the preview has loaded, so its label serves as the sign of
    // a finished load. A missing or corrupt file never shows it; for those, wait on the status
    // text instead.
    static bool waitLoaded(BrowserItem* item) {
        return QTest::qWaitFor([&] { return item->sizeLabel()->isVisible(); }, kLoadWaitMs);
    }
    // Writes to the catalog only and does not tell the model, so a cell that already has its
    // contents needs notifyItemChanged afterwards. A failing ASSERT leaves just this helper, and
    // the calling test goes on.
    static void storeEdit(const std::string& path, const EditSettings& edit) {
        const CatalogRepository& catalog = CatalogRepository::instance();
        ASSERT_TRUE(catalog.saveEntryEdit(catalog.getOrCreateEntryId(path), edit));
    }

    fs::path folder;
    std::unique_ptr<BrowserImageList> grid;
};

TEST_F(GridTest, NineImagesInFourColumnsFollowTheArrowsAndClicks) {
    const std::vector<std::string> paths = writeJpegs(9);
    EXPECT_TRUE(grid->emptyPanel()->isVisible()) << "empty until the next publication";
    publish();
    ASSERT_EQ(grid->items().size(), 9u);
    EXPECT_EQ(grid->objectName(), "BrowserImageList");
    EXPECT_EQ(grid->columnCount(), 4);
    // Cells are 200x262 with a step of 204 by 266. Four columns take 816 of the 830 px and a fifth
    // would not fit; nine cells need three rows, 3 * 266 = 798. Cell 5 is in column 1 of row 1,
    // hence (204, 266).
    EXPECT_EQ(grid->content()->size(), QSize(830, 798));
    EXPECT_EQ(cell(5)->pos(), QPoint(204, 266));
    EXPECT_EQ(cell(0)->identifier(), paths[0]);
    BrowserModel& model = BrowserModel::instance();

    // The first arrow only selects the first cell; the model is not told.
    run(ck::browser::grid::ArrowDown);
    EXPECT_EQ(selectedIndexes(), std::vector<int>{0});
    EXPECT_TRUE(model.selectedItems().empty());

    // One arrow command, with the index selected before it and the index expected after it.
    struct Move {
        int from;
        const char* key;
        int to;
    };
    // Down adds a row of four, 1 to 5. From 7 it would reach 11, past the end, and lands on the
    // last cell, 8. Up from 2 has no row above and lands on 0. Left at the first cell and right at
    // the last stay where they are, while right from 4 goes to 5.
    for (const Move& m : {Move{1, ck::browser::grid::ArrowDown, 5}, Move{7, ck::browser::grid::ArrowDown, 8},
                          Move{2, ck::browser::grid::ArrowUp, 0}, Move{0, ck::browser::grid::ArrowLeft, 0},
                          Move{4, ck::browser::grid::ArrowRight, 5}, Move{8, ck::browser::grid::ArrowRight, 8}}) {
        SCOPED_TRACE(std::string(m.key) + " from " + std::to_string(m.from));
        model.setSelection({paths[m.from]}); // publishes: the grid copies the selection
        EXPECT_EQ(selectedIndexes(), std::vector<int>{m.from});
        run(m.key);
        EXPECT_EQ(selectedIndexes(), std::vector<int>{m.to});
        // With a selection to start from, the arrow also moves the model's selection, unlike the
        // very first arrow above.
        EXPECT_EQ(model.selectedItems(), std::vector<std::string>{paths[m.to]});
    }

    // A click hands the selection to the model and publishes UIState twice.
    int published = 0;
    rx::Disposable counting = UIStateStore::instance().uiStateSubject().subscribe([&](const UIState&) { ++published; });
    QTest::mouseClick(cell(3), Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_EQ(published, 2);
    EXPECT_EQ(model.selectedItems(), std::vector<std::string>{paths[3]});
    {
        // The click itself carries no modifiers, so Shift has to come from the held keys. The
        // block limits them to this one click; the background press below must come without Shift.
        test::HeldKeys shift({Qt::Key_Shift});
        QTest::mouseClick(cell(6), Qt::LeftButton, {}, QPoint(100, 100));
    }
    // The range runs from the cell clicked before, 3, to the one clicked now, 6, with both ends
    // included.
    EXPECT_EQ(model.selectedItems(), (std::vector<std::string>{paths[3], paths[4], paths[5], paths[6]}));
    EXPECT_EQ(selectedIndexes(), (std::vector<int>{3, 4, 5, 6}));

    // A press on the background clears the model's selection, and the next publication the cells'.
    QTest::mousePress(grid->content(), Qt::LeftButton, {}, QPoint(202, 10));
    EXPECT_TRUE(model.selectedItems().empty());
    EXPECT_TRUE(selectedIndexes().empty());
}

TEST_F(GridTest, ReturnAndDoubleClickOpenTheSelectionInTheEditor) {
    const std::vector<std::string> paths = writeJpegs(3);
    publish();
    ASSERT_EQ(grid->items().size(), 3u);
    // The count is taken on the editor command itself, not on the Return command, so it shows
    // whether Return and the double click really lead to it.
    const std::shared_ptr<commands::Command> edit = CommandManager::instance().command(ck::browser::grid::Edit);
    ASSERT_NE(edit, nullptr);
    int edits = 0;
    QObject counting; // the command is the process's: the count must not outlive this test
    QObject::connect(edit.get(), &commands::Command::act, &counting, [&] { ++edits; });
    test::DialogWatcher dialogs; // the editor command's "nothing selected" box, should it open

    // Nothing selected: the first cell is selected quietly and nothing runs.
    run(ck::browser::grid::Key_Return);
    // The command may run on a later turn of the event loop, so a count of zero means little until
    // some time has passed.
    QTest::qWait(50);
    EXPECT_EQ(edits, 0);
    EXPECT_TRUE(dialogs.seen().empty());
    EXPECT_EQ(selectedIndexes(), std::vector<int>{0});
    EXPECT_TRUE(BrowserModel::instance().selectedItems().empty());

    // Hidden, the grid neither selects nor runs.
    grid->hide();
    // This selection is made while the grid is hidden and stays in the model, so the Return after
    // show() is expected to open paths[1].
    BrowserModel::instance().setSelection({paths[1]});
    run(ck::browser::grid::Key_Return);
    QTest::qWait(50);
    EXPECT_EQ(edits, 0);
    grid->show();

    // With a selection Return opens it in the editor.
    run(ck::browser::grid::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return edits == 1; }, 5000));
    EXPECT_EQ(UIStateStore::instance().uiState().workspace, workspaces::editor);
    ASSERT_EQ(EditorSession::instance().documents().size(), 1u);
    EXPECT_EQ(EditorSession::instance().documents()[0].path, paths[1]);
    // The session and the workspace belong to the process. Closing and switching back lets the
    // double click below start from no documents, so that a count of one means its own image.
    EditorSession::instance().closeSession(false);
    UIStateStore::instance().switchToBrowser();

    // A double click selects the cell with its first press, then runs the same command.
    test::doubleClick(cell(2), QPoint(100, 100));
    ASSERT_TRUE(QTest::qWaitFor([&] { return edits == 2; }, 5000));
    EXPECT_EQ(BrowserModel::instance().selectedItems(), std::vector<std::string>{paths[2]});
    ASSERT_EQ(EditorSession::instance().documents().size(), 1u);
    EXPECT_EQ(EditorSession::instance().documents()[0].path, paths[2]);
    EditorSession::instance().closeSession(false);
    UIStateStore::instance().switchToBrowser();
    EXPECT_TRUE(dialogs.seen().empty());
}

TEST_F(GridTest, CellsShowNameDateSizeAndFilm) {
    const std::string plain = writeJpeg("plain.jpg");
    const std::string filmOff = writeJpeg("film_off.jpg");
    const std::string unknown = writeJpeg("unknown_film.jpg");
    const std::string known = writeJpeg("known_film.jpg");
    // Sets the file's modification time before the cell is made. The label shows it day first, so
    // 5 March reads 05/03/2024.
    ASSERT_EQ(std::system(("touch -d '2024-03-05 14:07' '" + plain + "'").c_str()), 0);
    const std::string filmId = CoreAssetsManager::defaultFilmProfileId();
    const std::string caption = CoreAssetsManager::instance().filmCaptionById(filmId);
    ASSERT_FALSE(caption.empty()) << "the built-in profile set knows the default film";

    publish();
    ASSERT_EQ(grid->items().size(), 4u);
    BrowserItem* plainCell = static_cast<BrowserItem*>(grid->findItem(plain));
    ASSERT_NE(plainCell, nullptr);
    EXPECT_EQ(plainCell->size(), QSize(200, 262));
    EXPECT_EQ(plainCell->nameLabel()->text(), "plain.jpg");
    EXPECT_EQ(plainCell->dateLabel()->text(), "05/03/2024, 14:07");
    EXPECT_FALSE(plainCell->sizeLabel()->isVisible()) << "no pixel size before the preview loaded";
    EXPECT_EQ(plainCell->filmLabel()->text(), "");
    EXPECT_EQ(plainCell->ratingWidget()->rating(), 0);
    ASSERT_TRUE(waitLoaded(plainCell));
    EXPECT_EQ(plainCell->sizeLabel()->text(), "300x200");

    // Stored edits, told through the model's item-changed subject.
    struct Case {
        std::string path;
        bool filmEnabled;
        std::string id;
        std::string line;
    };
    // A film that is switched off and an enabled one whose id is not in the profile set give the
    // same line. The caption appears only when the film is both enabled and known.
    const std::vector<Case> cases{{filmOff, false, filmId, "No film applied"},
                                  {unknown, true, "no-such-film", "No film applied"},
                                  {known, true, filmId, caption}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EditSettings edit;
        edit.state.film.enabled = c.filmEnabled;
        edit.state.film.profile.id = c.id;
        edit.crop.enabled = true;
        storeEdit(c.path, edit);
        // The edit was written straight to the catalog; this call makes the cell read it again.
        BrowserModel::instance().notifyItemChanged(c.path);
        auto* item = static_cast<BrowserItem*>(grid->findItem(c.path));
        EXPECT_TRUE(item->hasEdit());
        EXPECT_EQ(item->filmLabel()->text().toStdString(), c.line);
    }
    // The selected items' refresh (the empty identifier).
    EditSettings none;
    none.state.film.enabled = false;
    storeEdit(plain, none);
    BrowserModel::instance().setSelection({plain});
    BrowserModel::instance().notifyItemChanged("");
    // The line was empty while the image had no stored edit. An edit without film says so in
    // words, so the two states can be told apart.
    EXPECT_EQ(plainCell->filmLabel()->text(), "No film applied");
}

TEST_F(GridTest, ShowInfoAndSquareFlagsRebuildEveryCell) {
    const std::string path = writeJpeg("wide.jpg", cv::Scalar(30, 160, 220), 300, 200);
    publish();
    ASSERT_EQ(grid->items().size(), 1u);
    // A QPointer turns null when its cell is deleted, so the old cell can be watched after the
    // grid has let go of it.
    QPointer<BrowserItem> first = cell(0);
    // The picture area is 200 px square with a margin of 4 px on each side, which leaves 192. The
    // info panel adds 62 px below it, for a cell height of 262.
    EXPECT_EQ(first->loadedImage()->config().size, QSize(192, 192));
    EXPECT_FALSE(first->loadedImage()->config().cover);
    EXPECT_EQ(first->thumbnailHolder()->layout()->contentsMargins(), QMargins(4, 4, 4, 4));
    EXPECT_EQ(first->infoPanel()->geometry(), QRect(0, 200, 200, 62));
    ASSERT_TRUE(waitLoaded(first));
    // The size label can show before the picture has been painted, so a few turns of the event
    // loop pass before the screenshot.
    QTest::qWait(50);
    const QImage fitted = test::keepScreenshot(*first, "cell-fitted");

    UIState& ui = UIStateStore::instance().uiState();
    ui.browser.grid.showInfo = false;
    // Changing the flags in the state alone does nothing to the cells; the folder notification
    // makes the grid build them anew with the current flags.
    BrowserModel::instance().notifyFoldersChanged(true);
    ASSERT_EQ(grid->items().size(), 1u);
    ASSERT_NE(cell(0), first.data()) << "made anew";
    ASSERT_FALSE(first.isNull());
    EXPECT_TRUE(first->isHidden()) << "dropped at once";
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }, kLoadWaitMs)) << "deleted on a later turn";
    EXPECT_EQ(cell(0)->size(), QSize(200, 200));
    // Without info the panel still exists, but has no height and sits at the lower edge of the 200
    // px cell.
    EXPECT_EQ(cell(0)->infoPanel()->geometry(), QRect(0, 200, 200, 0));

    ui.browser.grid.showInfo = true;
    ui.browser.grid.square = true;
    BrowserModel::instance().notifyFoldersChanged(true);
    BrowserItem* square = cell(0);
    // The square flag leaves the cell's size alone. Only the picture changes: it takes the full
    // 200x200, without margins, and covers the area instead of fitting inside it.
    EXPECT_EQ(square->size(), QSize(200, 262));
    EXPECT_EQ(square->loadedImage()->config().size, QSize(200, 200));
    EXPECT_TRUE(square->loadedImage()->config().cover);
    EXPECT_EQ(square->thumbnailHolder()->layout()->contentsMargins(), QMargins(0, 0, 0, 0));
    EXPECT_EQ(square->infoPanel()->geometry(), QRect(0, 200, 200, 62));
    ASSERT_TRUE(waitLoaded(square));
    QTest::qWait(50);
    const QImage covered = test::keepScreenshot(*square, "cell-square");
    // The picture's colour (BGR 30, 160, 220) reaches the top edge only when it covers the square.
    const QColor photo(220, 160, 30);
    // A low result means the colour was found in the rectangle, with some room for JPEG loss and
    // colour conversion. Fitted into 192x192, the 300x200 image becomes 192x128 and leaves 64 rows
    // free, so the strip at the top shows background. Covering 200x200 it keeps its height and
    // reaches the edge. The last rectangle, x 20 to 39, stays left of the light box, which starts
    // near x = 52.
    EXPECT_LE(test::nearest(covered, QRect(90, 2, 20, 4), photo), 12);
    EXPECT_GT(test::nearest(fitted, QRect(90, 6, 20, 4), photo), 40);
    EXPECT_LE(test::nearest(fitted, QRect(20, 90, 20, 20), photo), 12) << "the fitted picture is drawn";
}

TEST_F(GridTest, MissingCorruptAndRemovedFilesAndFolders) {
    const std::string good = writeJpeg("a_good.jpg");
    const std::string gone = writeJpeg("b_gone.jpg");
    const std::string corrupt = (folder / "c_corrupt.jpg").string();
    {
        std::ofstream out(corrupt, std::ios::binary);
        out << "\xFF\xD8\xFF\xE0 not really a JPEG" << std::string(4000, '\x5a');
    }
    grid->hide(); // cells load only while shown
    publish();
    ASSERT_EQ(grid->items().size(), 3u);
    // The order matters: the publication lists the file while it exists, the hidden grid has not
    // loaded it yet, and only then is it removed. Showing the grid starts a load that finds
    // nothing. With the grid visible, the load could finish before the removal.
    fs::remove(gone);
    grid->show();
    auto* goneCell = static_cast<BrowserItem*>(grid->findItem(gone));
    auto* corruptCell = static_cast<BrowserItem*>(grid->findItem(corrupt));
    ASSERT_TRUE(QTest::qWaitFor([&] { return goneCell->loadedImage()->statusText() == "Image not found"; },
                                kLoadWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return corruptCell->loadedImage()->statusText() == "Error loading"; },
                                kLoadWaitMs));
    // The file was gone before the cell was shown, so there is no modification time to print and
    // the date stays empty.
    EXPECT_EQ(goneCell->dateLabel()->text(), "");
    EXPECT_FALSE(goneCell->sizeLabel()->isVisible());
    EXPECT_FALSE(corruptCell->sizeLabel()->isVisible());
    EXPECT_FALSE(corruptCell->renderedImage()->isVisible());
    // The two failures must not hold up their neighbour: the good file in the same grid still
    // loads.
    ASSERT_TRUE(waitLoaded(static_cast<BrowserItem*>(grid->findItem(good))));
    QTest::qWait(50);
    test::keepScreenshot(*grid, "grid-missing-and-corrupt");

    // Now the browsed folder itself is gone. The next publication has to end in an empty grid,
    // with the empty panel in place of the scroll area.
    fs::remove_all(folder);
    publish();
    EXPECT_TRUE(grid->items().empty());
    EXPECT_TRUE(grid->emptyPanel()->isVisible());
    EXPECT_FALSE(grid->scrollArea()->isVisible());
}

TEST_F(GridTest, StarsRateTheImageAndRightClicksOpenTheMenuOfTheSelection) {
    const std::vector<std::string> paths = writeJpegs(6);
    publish();
    ASSERT_EQ(grid->items().size(), 6u);
    BrowserModel& model = BrowserModel::instance();
    model.setSelection({paths[0]});

    // Star 4 (12 px a star) of the second cell: stored, the selection untouched.
    ThumbnailRatingWidget* stars = cell(1)->ratingWidget();
    // At 12 px a star, the fourth covers x 36 to 47, so 42 is its middle.
    QTest::mouseClick(stars, Qt::LeftButton, {}, QPoint(42, stars->height() / 2));
    const CatalogRepository& catalog = CatalogRepository::instance();
    ASSERT_TRUE(catalog.findEntryByPath(paths[1]).has_value());
    EXPECT_EQ(catalog.findEntryByPath(paths[1])->rating, 4);
    EXPECT_EQ(model.selectedItems(), std::vector<std::string>{paths[0]});
    EXPECT_EQ(selectedIndexes(), std::vector<int>{0});
    // A rating stored elsewhere reaches the cell through the rating-changed subject.
    ASSERT_TRUE(catalog.setRating(catalog.findEntryByPath(paths[1])->entryId, 2));
    // Writing to the catalog does not tell the cell, so it keeps its 4 until the model sends the
    // rating change.
    EXPECT_EQ(stars->rating(), 4);
    model.notifyRatingChanged(paths[1]);
    EXPECT_EQ(stars->rating(), 2);

    // Which menu a right click opens, and for what.
    list_menus::install(list_menus::browserItemSingle, [] { return menu::MenuDefinition{.title = "single"}; });
    list_menus::install(list_menus::browserItemMulti, [] { return menu::MenuDefinition{.title = "multi"}; });
    struct Opened {
        QString title;
        menu::MenuContext context;
    };
    std::vector<Opened> opened;
    // The runner records the request instead of opening a menu, which would wait for the user. It
    // refers to the local list, so it is taken out again before the first ASSERT that could leave
    // the test early.
    list_menus::setRunner([&](QWidget*, const menu::MenuDefinition& definition, const QPoint&,
                              const menu::MenuContext& context) { opened.push_back({definition.title, context}); });
    const auto rightClick = [&](int index) {
        BrowserItem* item = cell(index);
        QTest::mousePress(item, Qt::RightButton, {}, QPoint(50, 50));
        // QTest's mouse press does not produce a context menu event, so one is sent by hand
        // between press and release. sendEvent delivers it directly, so the request is recorded
        // when it returns.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(50, 50), item->mapToGlobal(QPoint(50, 50)));
        QApplication::sendEvent(item, &event);
        QTest::mouseRelease(item, Qt::RightButton, {}, QPoint(50, 50));
    };
    storeEdit(paths[1], EditSettings{});
    // Three cases follow: a cell inside a selection of three, a cell outside it, and a cell that
    // is the whole selection. Only the first asks for the menu of several images.
    model.setSelection({paths[0], paths[1], paths[2]});
    rightClick(1);
    rightClick(4);
    model.setSelection({paths[4]});
    rightClick(4);
    list_menus::setRunner({});
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[0].title, "multi");
    EXPECT_EQ(opened[0].context.count, 3);
    EXPECT_EQ(opened[0].context.item, paths[1]);
    EXPECT_FALSE(opened[0].context.entry.has_value());
    EXPECT_EQ(opened[0].context.flags, 1) << "the image has a stored edit";
    EXPECT_EQ(opened[1].title, "single") << "an unselected cell";
    // The count is the size of the model's selection, still three here, although the clicked cell
    // is not part of it. The flag is that of the clicked image, which has no stored edit.
    EXPECT_EQ(opened[1].context.count, 3);
    EXPECT_EQ(opened[1].context.flags, 0);
    EXPECT_EQ(opened[2].title, "single") << "one image selected";
    EXPECT_EQ(model.selectedItems(), std::vector<std::string>{paths[4]}) << "right presses select nothing";
}

TEST_F(GridTest, AProjectShowsOneCellPerEntryEvenOfOneFile) {
    const std::string path = writeJpeg("twice.jpg");
    const CatalogRepository& catalog = CatalogRepository::instance();
    const std::string project = catalog.createProject("Twice");
    const std::string entry = catalog.getOrCreateEntryId(path);
    // The same catalog entry is added twice on purpose. Each addition gets its own project entry
    // id, and these ids are what tells the two cells apart, as their path is the same.
    const std::vector<std::string> entries = catalog.addEntriesToProject(project, {entry, entry}, false);
    ASSERT_EQ(entries.size(), 2u);
    UIState& ui = UIStateStore::instance().uiState();
    // These fields take effect with the publication below; setting them does not move the grid by
    // itself.
    ui.browser.panels.function = panels::functionProjects;
    ui.browser.projects.selectedId = project;
    publish();
    ASSERT_EQ(grid->items().size(), 2u);
    EXPECT_NE(cell(0)->identifier(), cell(1)->identifier());
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(cell(i)->path(), path);
        EXPECT_EQ(cell(i)->projectId(), project);
        EXPECT_EQ(cell(i)->loadedImage()->projectEntryId, cell(i)->entryId());
        // Either order of the two entries is accepted; the check above already makes sure they
        // differ.
        EXPECT_TRUE(cell(i)->identifier() == entries[0] || cell(i)->identifier() == entries[1]);
    }
    // A click selects the entry, not the file.
    QTest::mouseClick(cell(1), Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_EQ(BrowserModel::instance().selectedItems(), std::vector<std::string>{cell(1)->identifier()});
    EXPECT_EQ(selectedIndexes(), std::vector<int>{1});

    // Back to the folder: the same file becomes a new cell of its path.
    QPointer<BrowserItem> projectCell = cell(0);
    ui.browser.panels.function = panels::functionFolders;
    ui.browser.directory.current = folder.string();
    publish();
    ASSERT_EQ(grid->items().size(), 1u);
    EXPECT_EQ(cell(0)->identifier(), path);
    EXPECT_EQ(cell(0)->projectId(), "");
    EXPECT_TRUE(QTest::qWaitFor([&] { return projectCell.isNull(); }, 20000)) << "the project's cell is deleted";
}

// Ctrl+1 to Ctrl+5 on five new images while another program holds the catalog's write lock: each
// cell shows its stars at once, and still once the lock is free and after a refresh; the catalog
// then has every rating. A rating another program stores shows after the next refresh.
TEST_F(GridTest, StarsGivenWhileTheCatalogIsLockedShowAtOnceAfterTheLockAndAfterARefresh) {
    const std::vector<std::string> paths = writeJpegs(6);
    publish();
    ASSERT_EQ(grid->items().size(), 6u);
    BrowserModel& model = BrowserModel::instance();
    const CatalogRepository& catalog = CatalogRepository::instance();
    const std::string database = paths::catalogDir() + "/catalog.db";
    const std::vector<const char*> keys = {ck::browser::grid::SetRating_1, ck::browser::grid::SetRating_2,
                                           ck::browser::grid::SetRating_3, ck::browser::grid::SetRating_4,
                                           ck::browser::grid::SetRating_5};
    // Five keys for six images: image i gets i + 1 stars, and the last one is never rated, so it
    // shows that a key touches only the selected image.
    const std::vector<int> given = {1, 2, 3, 4, 5, 0};
    const auto shown = [&] {
        std::vector<int> stars;
        for (int i = 0; i < 6; ++i) stars.push_back(cell(i)->ratingWidget()->rating());
        return stars;
    };
    {
        // A second connection plays the other program. The block closes it before the wait for the
        // pending writes.
        SQLite::Database other(database, SQLite::OPEN_READWRITE);
        other.setBusyTimeout(30000); // as another program, it waits out a write under way
        // An exclusive transaction keeps other connections from writing until it ends, so the
        // ratings below cannot reach the file yet.
        other.exec("BEGIN EXCLUSIVE");
        for (std::size_t i = 0; i < keys.size(); ++i) {
            model.setSelection({paths[i]});
            run(keys[i]);
        }
        EXPECT_EQ(shown(), given) << "while the lock is kept";
        // The index is the number of stars, and each number from 0 to 5 was given to one image.
        // The statistics therefore count ratings that are not stored yet.
        EXPECT_EQ(model.statistics().ratingCounts, (std::array<std::int32_t, 6>{1, 1, 1, 1, 1, 1}));
        // Asked through the connection that holds the lock, which sees the stored state. The
        // catalog is shared with the other tests of the process, so the count is limited to this
        // test's folder.
        SQLite::Statement rated(other, "SELECT COUNT(*) FROM entries WHERE rating > 0 AND directory = ?");
        rated.bind(1, folder.string());
        ASSERT_TRUE(rated.executeStep());
        EXPECT_EQ(rated.getColumn(0).getInt(), 0) << "nothing stored while the lock is kept";
        other.exec("ROLLBACK");
    }
    // The refresh and the direct queries below are only meaningful once the delayed ratings are in
    // the file.
    ASSERT_TRUE(catalog.waitForPendingWrites(std::chrono::seconds(60)));
    QCoreApplication::processEvents();
    EXPECT_EQ(shown(), given) << "after the lock";
    run(ck::browser::grid::RefreshBrowserImages);
    // A refresh reads the ratings again, so the stars would fall back here if the delayed writes
    // had been lost.
    EXPECT_EQ(shown(), given) << "after a refresh";
    {
        SQLite::Database stored(database, SQLite::OPEN_READWRITE);
        SQLite::Statement rating(stored, "SELECT rating FROM entries WHERE path = ?");
        for (std::size_t i = 0; i < keys.size(); ++i) {
            rating.bind(1, paths[i]);
            ASSERT_TRUE(rating.executeStep()) << paths[i];
            EXPECT_EQ(rating.getColumn(0).getInt(), given[i]) << paths[i];
            // SQLite does not accept a new value for a statement that has been stepped until it is
            // reset.
            rating.reset();
        }
        // Changes the first image from 1 to 4 stars behind the catalog's back. One changed row
        // shows that the path matched; the cell can only learn of it through the refresh.
        SQLite::Statement elsewhere(stored, "UPDATE entries SET rating = 4 WHERE path = ?");
        elsewhere.bind(1, paths[0]);
        EXPECT_EQ(elsewhere.exec(), 1);
    }
    run(ck::browser::grid::RefreshBrowserImages);
    EXPECT_EQ(cell(0)->ratingWidget()->rating(), 4) << "a rating stored elsewhere, after a refresh";
}

TEST_F(GridTest, NamesThatLookLikeMarkupShowAsTypedInAGridOfTwelve) {
    std::vector<std::string> paths = writeJpegs(11);
    const std::string bold = writeJpeg("<b>bold.jpg", cv::Scalar(200, 60, 60));
    publish();
    ASSERT_EQ(grid->items().size(), 12u);
    auto* boldCell = static_cast<BrowserItem*>(grid->findItem(bold));
    ASSERT_NE(boldCell, nullptr);
    QLabel* name = boldCell->nameLabel();
    EXPECT_EQ(name->text(), "<b>bold.jpg");
    // As plain text the label is as wide as the tags and the name; read as markup it would be the
    // width of "bold.jpg" alone.
    EXPECT_GE(name->sizeHint().width(), QFontMetrics(name->font()).horizontalAdvance("<b>bold.jpg"));
    EXPECT_EQ(boldCell->filmLabel()->textFormat(), Qt::PlainText);

    const CatalogRepository& catalog = CatalogRepository::instance();
    // The ratings run from 0 to 5 twice. paths[5] gets 5, which is checked at the end, and the
    // image with the tag in its name, the twelfth, gets 11 % 6 = 5.
    for (int i = 0; i < 12; ++i) {
        const std::string& path = i < 11 ? paths[static_cast<std::size_t>(i)] : bold;
        catalog.setRating(catalog.getOrCreateEntryId(path), i % 6);
        BrowserModel::instance().notifyRatingChanged(path);
    }
    // Twelve cells make three rows, 798 px, so all of them fit without scrolling and the
    // screenshot holds the whole grid.
    grid->resize(830, 1070);
    for (BaseListItem* item : grid->items()) ASSERT_TRUE(waitLoaded(static_cast<BrowserItem*>(item)));
    QTest::qWait(100);
    const QImage shot = test::keepScreenshot(*grid, "grid-twelve");
    // The label's position is relative to its parent, so it is mapped to the grid before it is
    // compared with the grid's picture.
    const QRect boldName(name->mapTo(grid.get(), QPoint(0, 0)), name->size());
    EXPECT_GT(boldName.width(), 0);
    EXPECT_TRUE(shot.rect().contains(boldName));
    EXPECT_EQ(static_cast<BrowserItem*>(grid->findItem(paths[5]))->ratingWidget()->rating(), 5);
}

TEST_F(GridTest, CellsFarBelowTheScreenGetTheirContentsWhenScrolledTo) {
    std::vector<std::string> paths;
    for (int i = 0; i < 40; ++i) {
        char name[16];
        // The number is padded to two digits so that the order of the names is the order of the
        // numbers; otherwise n10 would sort before n2 and cell(i) would not be paths[i].
        std::snprintf(name, sizeof name, "n%02d.jpg", i);
        paths.push_back(writeJpeg(name, cv::Scalar(90, 90, 90), 30, 20));
    }
    BrowserModel::instance().setSelection({paths[39]}); // publishes: the cells are made here
    ASSERT_EQ(grid->items().size(), 40u);
    // 800 px high, rows of 266: the screen and one more below reach row 6 (cells 0 to 27).
    EXPECT_TRUE(cell(27)->isBuilt());
    EXPECT_FALSE(cell(28)->isBuilt());
    // A cell without contents has no labels at all, so callers must expect null here. It still
    // knows its path and whether it is selected.
    EXPECT_EQ(cell(39)->nameLabel(), nullptr);
    EXPECT_TRUE(cell(39)->isSelected());
    BrowserModel::instance().notifyRatingChanged(paths[39]); // nothing to refresh yet
    BrowserModel::instance().notifyItemChanged(paths[39]);

    QScrollBar* bar = grid->scrollArea()->verticalScrollBar();
    bar->setValue(bar->maximum());
    ASSERT_TRUE(cell(39)->isBuilt());
    EXPECT_EQ(cell(39)->nameLabel()->text(), "n39.jpg");
    // The labels did not exist when the selection was made, so the cell has to pass its state on
    // to them while building its contents.
    EXPECT_EQ(cell(39)->nameLabel()->property("selected"), QVariant(true)) << "the selection made before";
    EXPECT_TRUE(waitLoaded(cell(39)));
}

// Scrolling through a large folder leaves a bounded number of cells with their contents (pictures,
// labels, stars): the ones far behind drop theirs and make them again when scrolled back to, so
// leaving the folder deletes few full cells.
TEST_F(GridTest, ScrollingThroughAFolderKeepsABoundedNumberOfFullCells) {
    const std::string first = writeJpeg("img00000.jpg", cv::Scalar(90, 90, 90), 30, 20);
    for (int i = 1; i < 480; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "img%05d.jpg", i);
        // Hard links give 480 paths, and so 480 cells, for the cost of writing one small JPEG.
        fs::create_hard_link(first, folder / name);
    }
    publish();
    ASSERT_EQ(grid->items().size(), 480u);
    // Counts the cells that have their contents at this moment; it is called again after scrolling
    // back.
    const auto full = [&] {
        return std::count_if(grid->items().begin(), grid->items().end(),
                             [](BaseListItem* c) { return static_cast<BrowserItem*>(c)->isBuilt(); });
    };
    QScrollBar* bar = grid->scrollArea()->verticalScrollBar();
    // Going page by page brings all parts of the folder onto the screen once. The loop stops short
    // of the maximum, so the end is set separately. If cells never dropped their contents, all 480
    // would be full by now and the limit of 300 would fail.
    for (int value = 0; value < bar->maximum(); value += bar->pageStep()) bar->setValue(value);
    bar->setValue(bar->maximum());
    EXPECT_LE(full(), 300);
    EXPECT_TRUE(cell(479)->isBuilt());
    EXPECT_FALSE(cell(0)->isBuilt()) << "the first screen, far behind, dropped its contents";

    bar->setValue(0);
    ASSERT_TRUE(cell(0)->isBuilt()) << "made again when scrolled back to";
    EXPECT_EQ(cell(0)->nameLabel()->text(), "img00000.jpg");
    EXPECT_TRUE(waitLoaded(cell(0)));
    // The limit has to hold in this direction too: the cells at the end give up their contents as
    // the first ones get theirs back.
    EXPECT_LE(full(), 300);
}

} // namespace
