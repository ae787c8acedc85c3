// The browser of a process whose catalog could not be opened (a file stands where its folder's
// parent should be, before the first use): every cell still shows its image, with rating 0 and no edit; the user is told
// once, naming the file, and the status bar keeps saying it.
#include "ui/lists/BrowserImageList.h"
#include "ui/lists/BrowserItem.h"

#include "app/Paths.h"
#include "app/UIStateNames.h"
#include "app/UIStateStore.h"
#include "catalog/BrowserModel.h"
#include "catalog/CatalogRepository.h"
#include "catalog/ClosedCatalogNotice.h"
#include "ui/BrowserStatusBar.h"
#include "ui/widgets/ThumbnailRatingWidget.h"

#include "ListsTestSupport.h"
#include "support/TestEnvironment.h"

#include <QLabel>
#include <QTest>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

using namespace lumivant;
namespace fs = std::filesystem;

TEST(GridWithClosedCatalog, CellsShowNoRatingAndNoEdit) {
    const fs::path catalogs = fs::path(paths::catalogDir()).parent_path();
    // The catalog folder's parent is replaced by a plain file, so no folder can be created beneath
    // it. This must come before anything asks for the repository, because the check that follows
    // is meant to be its first use and to find it closed.
    fs::remove_all(catalogs);
    std::ofstream(catalogs) << "not a folder";
    ASSERT_FALSE(CatalogRepository::instance().isOpen()) << "the catalog was opened before the test blocked it";

    const fs::path folder = test::makeTempDir("grid-closed");
    for (const char* name : {"a.jpg", "b.jpg"}) {
        ASSERT_TRUE(cv::imwrite((folder / name).string(), cv::Mat(40, 60, CV_8UC3, cv::Scalar(10, 200, 90))));
    }
    // The listener is attached before the folder is browsed and the grid is made, so a notice sent
    // by any of those steps is counted. The later comparison takes the whole list, so a second
    // notice or another text fails it too.
    std::vector<std::string> told;
    const rx::Disposable heard =
        UIStateStore::instance().textSubject().subscribe([&](const std::string& text) { told.push_back(text); });
    test::browseFolder(folder.string());
    BrowserStatusBar bar;
    bar.show();

    BrowserImageList grid(nullptr);
    grid.resize(830, 600);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    // The grid makes its cells from a publication, so the two files only become items here.
    UIStateStore::instance().publish();
    ASSERT_EQ(grid.items().size(), 2u);
    for (BaseListItem* cell : grid.items()) {
        auto* item = static_cast<BrowserItem*>(cell);
        EXPECT_EQ(item->ratingWidget()->rating(), 0);
        EXPECT_FALSE(item->hasEdit());
        EXPECT_FALSE(item->loadEdit().has_value());
        EXPECT_EQ(item->filmLabel()->text(), "");
        EXPECT_FALSE(item->dateLabel()->text().isEmpty());
        ASSERT_TRUE(QTest::qWaitFor([&] { return item->sizeLabel()->isVisible(); }, 60000)) << "the preview loads";
        // cv::Mat takes rows before columns: 40 rows of 60 columns read as "60x40", width first.
        EXPECT_EQ(item->sizeLabel()->text(), "60x40");
    }

    EXPECT_EQ(told, std::vector<std::string>{closedCatalogNotice((fs::path(paths::catalogDir()) / "catalog.db").string())})
        << "the user is told once, naming the file";
    // The labels are searched anew on each poll, as the text may arrive on a later turn of the
    // event loop.
    const auto barSays = [&] {
        for (const QLabel* label : bar.findChildren<QLabel*>()) {
            if (label->text() == BrowserStatusBar::closedCatalogText()) return true;
        }
        return false;
    };
    EXPECT_TRUE(QTest::qWaitFor(barSays, 5000)) << "the status bar does not say the catalog is closed";
}
