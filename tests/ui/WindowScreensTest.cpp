// The whole main window at 1200 x 800 on the tests' private Xvfb, with the program's services
// connected as start-up connects them and the film process on the device: the browser workspace
// on a folder of twelve images, and the editor workspace with one JPEG open, as the X server has
// them on screen (pictures kept in test-output/ui_window_screens).
#include "ui/MainWindow.h"

#include "app/Settings.h"
#include "app/UIStateStore.h"
#include "catalog/BrowserModel.h"
#include "ui/lists/BrowserImageList.h"
#include "ui/lists/BrowserItem.h"
#include "ui/organiser/FunctionPanel_Browser.h"
#include "ui/widgets/DeferredImage_Loaded.h"
#include "ui/workspaces/BrowserWorkspace.h"
#include "ui/workspaces/EditorWorkspace.h"

#include "MainWindowXApplication.h"
#include "XvfbScreens.h"
#include "support/TestEnvironment.h"

#include <QLabel>
#include <QTest>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <filesystem>
#include <memory>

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
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->editorWorkspace() != nullptr; }));
        QApplication::processEvents();
        ASSERT_EQ(window->geometry(), QRect(0, 0, 1200, 800));
    }
    void TearDown() override { window.reset(); }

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
