// The whole main window at 1200 x 800 on the tests' private Xvfb, with the program's services
// connected as start-up connects them and the film process on the device: the browser workspace
// on a folder of twelve images, and the editor workspace with one JPEG open, as the X server has
// them on screen (pictures kept in test-output/ui_window_screens).
#include "ui/MainWindow.h"

#include "app/Settings.h"
#include "app/UIStateStore.h"
#include "catalog/BrowserModel.h"
#include "catalog/CatalogRepository.h"
#include "session/Document.h"
#include "session/EditorSession.h"
#include "session/Renderer.h"
#include "ui/CommandHandlerLinks.h"
#include "ui/EditorStatusBar.h"
#include "ui/Filmstrip25.h"
#include "ui/Histogram25.h"
#include "ui/Tool25.h"
#include "ui/ToolHeader.h"
#include "ui/lists/BrowserImageList.h"
#include "ui/lists/BrowserItem.h"
#include "ui/lists/FilmStrip.h"
#include "ui/lists/FilmStripItem.h"
#include "ui/organiser/FunctionPanel_Browser.h"
#include "ui/toolbars/EditorToolbar.h"
#include "ui/tools/CropTool.h"
#include "ui/tools/RawSettingsTool.h"
#include "ui/tools/VignetteTool.h"
#include "ui/views/EditorImageView.h"
#include "ui/widgets/DeferredImage_Loaded.h"
#include "ui/widgets/SliderTextInput.h"
#include "ui/workspaces/BrowserWorkspace.h"
#include "ui/workspaces/ClientPanel.h"
#include "ui/workspaces/EditorWorkspace.h"
#include "ui/workspaces/FunctionPanel.h"
#include "ui/workspaces/PreviewPanel.h"
#include "ui/workspaces/ToolsPanel.h"
#include "ui/workspaces/UtilityPanel.h"

#include "MainWindowXApplication.h"
#include "XvfbScreens.h"
#include "support/TestEnvironment.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace lumivant;
namespace fs = std::filesystem;

const auto* const xApplication = ::testing::AddGlobalTestEnvironment(new test::MainWindowXApplication);

namespace {

constexpr int kLoadWaitMs = 120000; // previews and renders on a shared, busy machine
const char* const kFolder = "ui_window_screens";

class WindowScreens : public ::testing::Test {
protected:
    void SetUp() override {
        UIState& ui = UIStateStore::instance().uiState();
        ui.workspace = workspaces::browser;
        ui.window = UIState::Window{0, 0, 1200, 800, 0};
        ui.browser.panels.function = panels::functionFolders;
        ui.editor.panels.function = panels::functionPresets;
        ui.editor.panels.tools = panels::tools;
        window = std::make_unique<MainWindow>();
        window->initialize();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->complete(); }, 120000));
        QApplication::processEvents();
        ASSERT_EQ(window->geometry(), QRect(0, 0, 1200, 800));
    }
    void TearDown() override {
        EditorSession::instance().clearDocuments();
        UIStateStore::instance().uiState().workspace = workspaces::browser;
        window.reset();
    }

    void publish() {
        UIStateStore::instance().publish();
        QApplication::processEvents();
    }

    std::unique_ptr<MainWindow> window;
};

// The widget's rectangle in the window's coordinates, which are the screenshot's.
QRect inWindow(const QWidget& widget, const QWidget& window) {
    return QRect(widget.mapTo(&window, QPoint(0, 0)), widget.size());
}

bool near(QColor a, QColor b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// A point of the widget, away from its rounded corners, where no child covers it: there the
// widget's own background is on screen. Null when every such point is covered.
std::optional<QPoint> uncoveredPoint(const QWidget& widget) {
    for (int y = widget.height() / 2; y < widget.height() - 4; ++y) {
        for (int x = 16; x < widget.width() - 16; x += 2) {
            if (widget.childAt(x, y) == nullptr) return QPoint(x, y);
        }
    }
    return std::nullopt;
}

EditorImageView& imageView(MainWindow& window) {
    return *window.editorWorkspace()->clientPanel()->previewPanel()->imageView();
}

// The editor's documents once each has had its source prepared (or failed to) and its renderer
// is idle, and the view shows the current one.
bool waitEditorSettled(MainWindow& window, std::size_t documents) {
    EditorSession& session = EditorSession::instance();
    return test::pumpUntil(
        [&] {
            if (session.documents().size() != documents) return false;
            const Document* current = session.currentDocument();
            return current != nullptr && current->renderer->isIdle() && !imageView(window).isBusy();
        },
        std::chrono::milliseconds(kLoadWaitMs));
}

} // namespace

TEST_F(WindowScreens, TheBrowserShowsAFolderOfTwelveImages) {
    const fs::path folder = test::makeTempDir("twelve-images");
    std::vector<QColor> colours;
    for (int i = 0; i < 12; ++i) {
        // Twelve hues apart from the sheet's greys.
        const QColor colour = QColor::fromHsv(i * 30, 200, 220);
        colours.push_back(colour);
        const cv::Mat image(200, 300, CV_8UC3, cv::Scalar(colour.blue(), colour.green(), colour.red()));
        char name[32];
        std::snprintf(name, sizeof name, "image_%02d.jpg", i);
        ASSERT_TRUE(cv::imwrite((folder / name).string(), image));
    }
    UIState& ui = UIStateStore::instance().uiState();
    ui.browser.directory.current = folder.string();
    publish();

    BrowserWorkspace& browser = *window->browserWorkspace();
    ASSERT_TRUE(browser.isVisible());
    BrowserImageList& grid = *browser.imageList();
    ASSERT_EQ(grid.items().size(), 12u);
    for (BaseListItem* item : grid.items()) {
        auto* cell = static_cast<BrowserItem*>(item);
        ASSERT_TRUE(QTest::qWaitFor([&] { return cell->sizeLabel() != nullptr && cell->sizeLabel()->isVisible(); },
                                    kLoadWaitMs))
            << cell->path();
    }
    const QImage shot = test::screenshot(*window, kFolder, "browser-twelve-images");
    ASSERT_EQ(shot.size(), QSize(1200, 800));

    // The left panel at x 6 to 256, the grid from x 262 to the right edge less 6.
    const QRect left = inWindow(*browser.functionPanel(), *window);
    EXPECT_EQ(left.left(), 6);
    EXPECT_EQ(left.right(), 255);
    const QRect centre = inWindow(grid, *window);
    EXPECT_EQ(centre.left(), 262);
    EXPECT_EQ(centre.right(), 1200 - 1 - 6);

    // Each cell on screen shows its image's colour in the middle of its picture, in list order.
    int onScreen = 0;
    for (std::size_t i = 0; i < grid.items().size(); ++i) {
        auto* cell = static_cast<BrowserItem*>(grid.items()[i]);
        const QRect picture = inWindow(*cell->loadedImage(), *window);
        if (!centre.contains(picture)) continue; // scrolled out of the grid
        ++onScreen;
        const QColor seen = shot.pixelColor(picture.center());
        EXPECT_TRUE(near(seen, colours[i], 8))
            << "cell " << i << " shows " << seen.name().toStdString() << ", its image "
            << colours[i].name().toStdString();
    }
    EXPECT_GE(onScreen, 6) << "at least one row of cells on screen";
    // Between the left panel and the grid: the workspace's underlay.
    EXPECT_EQ(shot.pixelColor(259, centre.center().y()), QColor(28, 28, 28));
}

TEST_F(WindowScreens, TheEditorWithOneJpegOpen) {
    UIState& ui = UIStateStore::instance().uiState();
    ui.editor.panels.filmstrip = true;
    ui.editor.panels.histogram = true;
    ui.editor.panels.statusBar = true;
    const fs::path folder = test::makeTempDir("one-jpeg");
    const std::string path = test::writeTestJpeg(folder, "one.jpg", 900, 600);
    links::openFilesInEditor({path});
    ASSERT_EQ(ui.workspace, workspaces::editor);
    ASSERT_TRUE(waitEditorSettled(*window, 1));
    EditorImageView& view = imageView(*window);
    ASSERT_TRUE(test::pumpUntil([&] { return !view.fullProcessedImage().isNull(); },
                                std::chrono::milliseconds(kLoadWaitMs)))
        << "the film-processed picture is shown";
    test::pumpFor(std::chrono::milliseconds(500 + 300)); // the exact tier, 500 ms after the last change
    const QImage shot = test::screenshot(*window, kFolder, "editor-one-jpeg");
    ASSERT_EQ(shot.size(), QSize(1200, 800));

    EditorWorkspace& editor = *window->editorWorkspace();
    ASSERT_TRUE(editor.isVisible());
    EXPECT_EQ(inWindow(*editor.toolbar(), *window).height(), 60);
    EXPECT_EQ(inWindow(*editor.toolbar(), *window).width(), 1200);
    const QRect left = inWindow(*editor.functionPanel(), *window);
    EXPECT_EQ(left.left(), 6);
    EXPECT_EQ(left.right() + 1, 256);
    const QRect tools = inWindow(*editor.toolsPanel(), *window);
    EXPECT_EQ(tools.left(), 944);
    EXPECT_EQ(tools.right() + 1, 1194);

    // The tools column starts with the crop tool for a JPEG; the headers of the tools on screen
    // are drawn in (55, 55, 55), their bodies in (42, 42, 42).
    ToolsPanel& column = *editor.toolsPanel();
    EXPECT_FALSE(column.rawSettingsTool()->isVisible());
    ASSERT_TRUE(column.cropTool()->isVisible());
    int headersSeen = 0;
    int bodiesSeen = 0;
    for (Tool* tool : column.tools()) {
        if (!tool->isVisible()) continue;
        const QRect toolRect = inWindow(*tool, *window);
        if (!tools.contains(toolRect)) continue; // below the visible part of the column
        SCOPED_TRACE(tool->metaObject()->className());
        if (const auto point = uncoveredPoint(*tool->header())) {
            ++headersSeen;
            EXPECT_EQ(shot.pixelColor(tool->header()->mapTo(window.get(), *point)), QColor(55, 55, 55));
        }
        if (tool->isExpanded() && tool->body()->isVisible()) {
            if (const auto point = uncoveredPoint(*tool->body())) {
                ++bodiesSeen;
                EXPECT_EQ(shot.pixelColor(tool->body()->mapTo(window.get(), *point)), QColor(42, 42, 42));
            }
        }
    }
    EXPECT_GE(headersSeen, 2);
    EXPECT_GE(bodiesSeen, 1);

    // The histogram frame, 120 pixels high, stands right above the status bar; with one document
    // there is no filmstrip frame.
    UtilityPanel& utility = *editor.utilityPanel();
    ASSERT_TRUE(utility.histogram()->isVisible());
    EXPECT_FALSE(utility.filmstrip()->isVisible());
    const QRect histogram = inWindow(*utility.histogram(), *window);
    const QRect status = inWindow(*editor.statusBar(), *window);
    ASSERT_TRUE(editor.statusBar()->isVisible());
    EXPECT_EQ(histogram.height(), 120);
    EXPECT_EQ(status.top() - histogram.bottom() - 1, std::max(editor.centreColumn()->spacing(), 0));
    EXPECT_EQ(status.bottom(), 800 - 1 - 6);
    if (const auto point = uncoveredPoint(*utility.histogram()->header())) {
        EXPECT_EQ(shot.pixelColor(utility.histogram()->header()->mapTo(window.get(), *point)), QColor(55, 55, 55));
    }
    // The image itself, fitted: the view shows a picture, not the underlay, in its middle.
    const QRect viewRect = inWindow(view, *window);
    EXPECT_NE(shot.pixelColor(viewRect.center()), QColor(28, 28, 28));
    // At the screen's pixel ratio: the picture covers the whole fitted rectangle, its far corner too.
    EXPECT_FALSE(view.paintsInteractiveTier());
    EXPECT_EQ(view.viewportProcessedImage().devicePixelRatio(), view.devicePixelRatioF());
    const QPointF farCorner = view.offset() + QPointF(900 * view.scale() - 4, 600 * view.scale() - 4);
    EXPECT_NE(shot.pixelColor(view.mapTo(window.get(), farCorner.toPoint())), QColor(28, 28, 28));
}

// Opening a folder whose files are a corrupt JPEG, a zero-byte raw file and a good JPEG, then all
// three in the editor: the window stays usable, the good image renders, the others show their
// error states, and closing the editor through its "Apply" button saves every edit.
TEST_F(WindowScreens, BadFilesBesideAGoodOneKeepTheWindowUsableAndEveryEditIsSaved) {
    const fs::path folder = test::makeTempDir("bad-input");
    const std::string corrupt = (folder / "a_corrupt.jpg").string();
    {
        std::ofstream out(corrupt, std::ios::binary);
        out << "\xFF\xD8\xFF\xE0 not really a JPEG" << std::string(4000, '\x5a');
    }
    const std::string empty = (folder / "b_empty.dng").string();
    std::ofstream(empty, std::ios::binary).close();
    const std::string good = test::writeTestJpeg(folder, "c_good.jpg", 300, 200);
    const std::vector<std::string> paths = {corrupt, empty, good};

    UIState& ui = UIStateStore::instance().uiState();
    ui.editor.panels.filmstrip = true;
    ui.editor.panels.histogram = true;
    ui.browser.directory.current = folder.string();
    publish();
    BrowserImageList& grid = *window->browserWorkspace()->imageList();
    ASSERT_EQ(grid.items().size(), 3u);
    for (const std::string& bad : {corrupt, empty}) {
        auto* cell = static_cast<BrowserItem*>(grid.findItem(bad));
        ASSERT_NE(cell, nullptr) << bad;
        EXPECT_TRUE(QTest::qWaitFor([&] { return cell->loadedImage()->statusText() == "Error loading"; }, kLoadWaitMs))
            << bad;
    }

    links::openFilesInEditor(paths);
    ASSERT_EQ(ui.workspace, workspaces::editor);
    ASSERT_TRUE(waitEditorSettled(*window, 3));
    EditorWorkspace& editor = *window->editorWorkspace();
    EditorSession& session = EditorSession::instance();
    ASSERT_TRUE(editor.utilityPanel()->filmstrip()->isVisible()) << "three documents";
    FilmStrip& strip = *editor.utilityPanel()->filmstrip()->filmStrip();
    ASSERT_EQ(strip.items().size(), 3u);
    for (const std::string& bad : {corrupt, empty}) {
        auto* cell = static_cast<FilmStripItem*>(strip.findItem(bad));
        ASSERT_NE(cell, nullptr) << bad;
        EXPECT_TRUE(QTest::qWaitFor([&] { return cell->loadedImage().statusText() == "Error loading"; }, kLoadWaitMs))
            << bad;
    }

    // Each document in turn: its picture or its error state, and an edit through the vignette
    // tool's first slider.
    VignetteTool* vignette = editor.toolsPanel()->findChild<VignetteTool*>();
    ASSERT_NE(vignette, nullptr);
    SliderTextInput* exposure = vignette->findChild<SliderTextInput*>();
    ASSERT_NE(exposure, nullptr);
    std::vector<float> edited;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(paths[i]);
        session.switchDocument(static_cast<int>(i));
        ASSERT_TRUE(waitEditorSettled(*window, 3));
        ASSERT_EQ(session.currentDocument()->path, paths[i]);
        EditorImageView& view = imageView(*window);
        if (paths[i] == good) {
            EXPECT_TRUE(test::pumpUntil([&] { return !view.fullProcessedImage().isNull(); },
                                        std::chrono::milliseconds(kLoadWaitMs)));
            EXPECT_EQ(view.imageSize(), QSize(300, 200));
        } else {
            EXPECT_TRUE(view.fullProcessedImage().isNull()) << "nothing to show";
            EXPECT_TRUE(view.fullSourceImage().isNull());
        }
        const float value = 0.5f + 0.25f * static_cast<float>(i);
        exposure->setValue(value);
        emit exposure->valueAction(true, true);
        QApplication::processEvents();
        ASSERT_EQ(session.currentDocument()->editSettings.state.vignette_options.exposure.value, value);
        edited.push_back(value);
    }
    test::screenshot(*window, kFolder, "editor-bad-input");

    // Still usable: the panels follow their commands and the window its size.
    for (const char* function : {panels::functionSnapshots, panels::functionPresets}) {
        ui.editor.panels.function = function;
        publish();
        EXPECT_TRUE(editor.functionPanel()->panels().at(function)->isVisible()) << function;
    }
    window->resize(1300, 850);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->size() == QSize(1300, 850); }));
    QApplication::processEvents();
    EXPECT_EQ(editor.toolsPanel()->width(), 250);
    EXPECT_EQ(inWindow(*editor.toolsPanel(), *window).right() + 1, 1300 - 6);

    // "Apply" closes the editor and saves every document's edit, the broken ones' too.
    QPushButton* applyButton = nullptr;
    for (QPushButton* button : editor.toolbar()->findChildren<QPushButton*>()) {
        if (button->text() == "Apply") applyButton = button;
    }
    ASSERT_NE(applyButton, nullptr);
    ASSERT_TRUE(applyButton->isEnabled());
    QTest::mouseClick(applyButton, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui.workspace == workspaces::browser; }, 5000));
    EXPECT_TRUE(window->browserWorkspace()->isVisible());
    EXPECT_EQ(session.documentCount(), 0);
    ASSERT_TRUE(session.waitForBackgroundWork(std::chrono::seconds(120)));
    const CatalogRepository& catalog = CatalogRepository::instance();
    for (std::size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(paths[i]);
        const std::optional<CatalogEntry> entry = catalog.findEntryByPath(paths[i]);
        ASSERT_TRUE(entry.has_value());
        const std::optional<EditSettings> stored = catalog.loadEntryEdit(entry->entryId);
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(stored->state.vignette_options.exposure.value, edited[i]);
    }
}
