// The full-screen preview over the real main window on the tests' private Xvfb, with the real
// catalog, browser model, film profiles and PoCL: when it opens, what it shows (full size, colour
// managed, developed with the stored edit only while the browser's film preview is on), stepping
// through the browser's list, closing by key, failures, and the stars.
#include "ui/BrowserImagePreview.h"

#include "app/Settings.h"
#include "app/UIStateStore.h"
#include "catalog/BrowserModel.h"
#include "catalog/CatalogRepository.h"
#include "catalog/FsUtil.h"
#include "commands/CommandKeys.h"
#include "commands/CommandManager.h"
#include "commands/CommandRunQueue.h"
#include "session/FilmedPreview.h"
#include "state/EditSettings.h"
#include "ui/MainWindow.h"
#include "ui/lists/BrowserImageList.h"
#include "ui/lists/BrowserItem.h"
#include "ui/lists/CellPreviewPicture.h"
#include "ui/views/ImageViewer.h"
#include "ui/widgets/DeferredImage_Loaded.h"
#include "ui/widgets/DeferredImage_Rendered.h"
#include "ui/widgets/ThumbnailRatingWidget.h"

#include "../imaging/ImagingFixtures.h"
#include "MainWindowXApplication.h"
#include "PictureCompare.h"
#include "support/ConsoleCapture.h"
#include "support/TestEnvironment.h"

#include <QMouseEvent>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <lcms2.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>

using namespace lumivant;
namespace fs = std::filesystem;

namespace {

// A picture with texture and saturated colours, so that a film look or a profile shows.
cv::Mat photo(int width, int height, int seed) {
    cv::Mat image(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.at<cv::Vec3b>(y, x) = cv::Vec3b(cv::saturate_cast<uchar>(255 * x / width),
                                                  cv::saturate_cast<uchar>((y * 7 + seed * 40) % 256),
                                                  cv::saturate_cast<uchar>(255 - 255 * y / height));
    return image;
}

cv::Mat bgrOf(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    cv::Mat wrapped(rgb.height(), rgb.width(), CV_8UC3, const_cast<uchar*>(rgb.bits()), rgb.bytesPerLine());
    cv::Mat bgr;
    cv::cvtColor(wrapped, bgr, cv::COLOR_RGB2BGR);
    return bgr;
}

double meanDifference(const cv::Mat& a, const cv::Mat& b) {
    const cv::Scalar mean = cv::mean(cv::abs(cv::Mat(a) - b) + cv::abs(cv::Mat(b) - a));
    return (mean[0] + mean[1] + mean[2]) / 3.0;
}

int largestDifference(const cv::Mat& a, const cv::Mat& b) { return static_cast<int>(cv::norm(a, b, cv::NORM_INF)); }

BrowserImagePreview* shownPreview() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* preview = qobject_cast<BrowserImagePreview*>(widget); preview && preview->isVisible()) return preview;
    }
    return nullptr;
}

class PreviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = test::makeTempDir("preview");
        BrowserModel::instance(); // its first making picks a starting folder of its own
        UIState& ui = UIStateStore::instance().uiState();
        ui.workspace = workspaces::browser;
        ui.window = UIState::Window{};
        ui.browser.filmPreview = true;
        ui.browser.panels.function = panels::functionFolders;
        ui.browser.sorting.mode = sort_modes::nameAsc;
        ui.browser.directory.current = folder.string();
        window = std::make_unique<MainWindow>();
        window->initialize();
        window->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->complete(); }, 120000));
    }
    void TearDown() override {
        window.reset();
        BrowserModel::instance().setSelection({});
    }

    std::string write(const char* name, const cv::Mat& image) {
        const std::string path = (folder / name).string();
        EXPECT_TRUE(cv::imwrite(path, image));
        return path;
    }
    // Lists the folder and selects the given items.
    void select(const std::vector<std::string>& items) {
        BrowserModel& model = BrowserModel::instance();
        model.reload();
        model.setSelection(items);
    }
    // Opens the preview as the browser does and runs `steps` once its first image is shown; closes
    // it afterwards unless the steps did.
    void runPreview(const std::function<void(BrowserImagePreview&)>& steps) {
        bool ran = false;
        QTimer::singleShot(0, window.get(), [&] {
            QPointer<BrowserImagePreview> preview;
            ASSERT_TRUE(QTest::qWaitFor([&] {
                preview = shownPreview();
                return preview && preview->isVisible();
            }));
            EXPECT_TRUE(preview->viewer()->image().isNull()) << "the first load waits 100 ms";
            ASSERT_TRUE(waitShown(*preview));
            steps(*preview);
            ran = true;
            if (preview) preview->close();
        });
        showFullscreenPreview();
        EXPECT_TRUE(ran);
    }
    // The window's folder panel may still be making the rows of the test's deep temporary folder
    // on the GUI thread of a busy machine.
    static bool waitShown(BrowserImagePreview& preview) {
        return QTest::qWaitFor(
            [&] {
                // The strip hides again 3 s after it was filled, which a slow develop can outlast:
                // its name tells that it was filled for this image.
                return !preview.isLoading() &&
                       preview.nameLabel()->text() == QString::fromStdString(fsutil::fileName(preview.path())) &&
                       (!preview.viewer()->image().isNull() || preview.messageLabel()->isVisible());
            },
            60000);
    }
    static void stepAndWait(BrowserImagePreview& preview, const char* command) {
        CommandManager::instance().execute(command, CommandArgs{});
        QTest::qWait(30);
        ASSERT_TRUE(waitShown(preview));
    }
    // What the preview shows of its image, as BGR.
    static cv::Mat shown(const BrowserImagePreview& preview) { return bgrOf(preview.viewer()->image()); }

    fs::path folder;
    std::unique_ptr<MainWindow> window;
};

// An edit that gives the picture the default film look.
EditSettings filmEdit() {
    EditSettings edit;
    edit.state = State::defaults();
    edit.state.film.enabled = true;
    return edit;
}

void storeEdit(const std::string& path, const EditSettings& edit) {
    const CatalogRepository& catalog = CatalogRepository::instance();
    ASSERT_TRUE(catalog.saveEntryEdit(catalog.getOrCreateEntryId(path), edit));
}

TEST_F(PreviewTest, OpensOnlyForExactlyOneSelectedImage) {
    const std::string a = write("a.jpg", photo(64, 48, 1));
    const std::string b = write("b.jpg", photo(64, 48, 2));
    int published = 0;
    rx::Disposable counting =
        UIStateStore::instance().uiStateSubject().subscribe([&](const UIState&) { ++published; });
    for (const std::vector<std::string>& selection : {std::vector<std::string>{a, b}, std::vector<std::string>{}}) {
        select(selection);
        published = 0;
        showFullscreenPreview(); // returns at once: nothing to wait for
        EXPECT_EQ(shownPreview(), nullptr);
        EXPECT_EQ(published, 0);
        EXPECT_EQ(UIStateStore::instance().uiState().workspace, workspaces::browser);
    }
}

TEST_F(PreviewTest, ShowsTheImageAtFullSizeOverTheScreenWithItsInformationStrip) {
    const cv::Mat picture = photo(3000, 2000, 3);
    const std::string path = write("a.jpg", picture);
    select({path});
    runPreview([&](BrowserImagePreview& preview) {
        EXPECT_EQ(UIStateStore::instance().uiState().workspace, workspaces::fullscreenPreview);
        EXPECT_EQ(preview.objectName(), "BrowserImagePreview");
        EXPECT_EQ(preview.parentWidget(), window.get());
        EXPECT_TRUE(preview.windowFlags().testFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint));
        EXPECT_EQ(preview.geometry(), QRect(0, 0, 1920, 1080)) << "the primary screen's available area";
        EXPECT_EQ(preview.minimumSize(), preview.maximumSize());
        EXPECT_EQ(preview.viewer()->image().size(), QSize(3000, 2000)) << "decoded at full size";
        EXPECT_TRUE(preview.viewer()->isFitMode());
        EXPECT_FALSE(preview.messageLabel()->isVisible());
        // Unedited and in sRGB, shown on an sRGB display: the decoded pixels themselves.
        EXPECT_LE(largestDifference(shown(preview), cv::imread(path)), 1);

        QWidget* info = preview.infoWidget();
        EXPECT_EQ(info->objectName(), "FullscreenPreviewInfoWidget");
        EXPECT_EQ(info->pos(), QPoint(40, 1080 - 70));
        EXPECT_EQ(preview.nameLabel()->text(), "a.jpg");
        EXPECT_EQ(preview.ratingWidget()->rating(), 0);

        // A slow load can outlast the strip's 3 s; a pointer move over the picture brings it back.
        QMouseEvent firstMove(QEvent::MouseMove, QPointF(300, 300), preview.viewer()->mapToGlobal(QPointF(300, 300)),
                              Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(preview.viewer(), &firstMove);
        ASSERT_TRUE(info->isVisible());
        QTest::qWait(150);
        const QImage screen = preview.screen()->grabWindow(0, 0, 0, 1920, 1080).toImage();
        const auto shot = test::outputDir("ui_main_window") / "fullscreen-preview.png";
        screen.save(QString::fromStdString(shot.string()));
        std::cout << "screenshot: " << shot.string() << std::endl;
        const QRect label(preview.nameLabel()->mapTo(&preview, QPoint(0, 0)), preview.nameLabel()->size());
        EXPECT_LE(test::nearest(screen, label, Qt::white), 60) << "the name is drawn";
        // The image fills the height (3000 x 2000 at 0.54), centred across.
        const QColor centre(screen.pixel(960, 540));
        const cv::Vec3b expected = picture.at<cv::Vec3b>(1000, 1500);
        EXPECT_NEAR(centre.blue(), expected[0], 12);
        EXPECT_NEAR(centre.green(), expected[1], 12);
        EXPECT_NEAR(centre.red(), expected[2], 12);

        // The strip goes 3 s after the last mouse move over the image and comes back with the next.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !info->isVisible(); }, 3500));
        QMouseEvent move(QEvent::MouseMove, QPointF(500, 500), preview.viewer()->mapToGlobal(QPointF(500, 500)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(preview.viewer(), &move);
        EXPECT_TRUE(info->isVisible());
    });
    EXPECT_EQ(UIStateStore::instance().uiState().workspace, workspaces::browser) << "back when closed";
}

TEST_F(PreviewTest, ArrowsStepThroughTheListWithoutWrappingAndMoveTheSelection) {
    const std::string a = write("a.jpg", photo(90, 60, 1));
    const std::string b = write("b.jpg", photo(90, 60, 2));
    const std::string c = write("c.jpg", photo(90, 60, 3));
    select({b});
    ASSERT_EQ(BrowserModel::instance().visibleItems(), (std::vector<std::string>{a, b, c}));
    runPreview([&](BrowserImagePreview& preview) {
        struct Step {
            const char* command;
            std::string shows;
        };
        for (const Step& step : {Step{ck::fs_preview::ArrowRight, c}, Step{ck::fs_preview::ArrowRight, c},
                                 Step{ck::fs_preview::ArrowLeft, b}, Step{ck::fs_preview::ArrowUp, a},
                                 Step{ck::fs_preview::ArrowLeft, a}, Step{ck::fs_preview::ArrowDown, b}}) {
            SCOPED_TRACE(step.command);
            stepAndWait(preview, step.command);
            EXPECT_EQ(preview.path(), step.shows);
            EXPECT_EQ(BrowserModel::instance().selectedItems(), std::vector<std::string>{step.shows});
            EXPECT_EQ(preview.nameLabel()->text().toStdString(), fs::path(step.shows).filename().string());
            EXPECT_LE(largestDifference(shown(preview), cv::imread(step.shows)), 1);
        }
    });
    EXPECT_EQ(BrowserModel::instance().selectedItems(), std::vector<std::string>{b}) << "the browser stays on it";
}

TEST_F(PreviewTest, TheStoredEditIsShownOnlyWhileTheBrowsersFilmPreviewIsOn) {
    const std::string filmed = write("a.jpg", photo(320, 200, 4));
    const std::string cropped = write("b.jpg", photo(320, 200, 5));
    storeEdit(filmed, filmEdit());
    EditSettings crop;
    crop.crop.enabled = true;
    crop.crop.crop = CropParams{0.25, 0.0, 0.5, 0.5};
    crop.state.enabled = false;
    storeEdit(cropped, crop);
    for (bool filmPreview : {true, false}) {
        SCOPED_TRACE(filmPreview ? "film preview on" : "film preview off");
        UIStateStore::instance().uiState().browser.filmPreview = filmPreview;
        select({filmed});
        runPreview([&](BrowserImagePreview& preview) {
            const cv::Mat plain = cv::imread(filmed);
            if (filmPreview) {
                EXPECT_GT(meanDifference(shown(preview), plain), 3.0) << "the film look";
            } else {
                EXPECT_LE(largestDifference(shown(preview), plain), 1);
            }
            stepAndWait(preview, ck::fs_preview::ArrowRight);
            EXPECT_EQ(preview.viewer()->image().size(), filmPreview ? QSize(160, 100) : QSize(320, 200));
        });
    }
}

TEST_F(PreviewTest, AnEmbeddedProfileIsConvertedForTheDisplay) {
    const cv::Mat picture = photo(120, 80, 6);
    const std::vector<std::uint8_t> p3 = test::makeDisplayP3Profile();
    const std::string path = (folder / "wide.jpg").string();
    test::writeWithProfile(path, picture, p3);
    select({path});
    runPreview([&](BrowserImagePreview& preview) {
        const cv::Mat decoded = cv::imread(path);
        // Display P3 to sRGB (the display's profile here) with Little CMS itself.
        cmsHPROFILE source = cmsOpenProfileFromMem(p3.data(), static_cast<cmsUInt32Number>(p3.size()));
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        cmsHTRANSFORM transform = cmsCreateTransform(source, TYPE_BGR_8, srgb, TYPE_BGR_8, INTENT_PERCEPTUAL, 0);
        cv::Mat expected(decoded.size(), CV_8UC3);
        for (int y = 0; y < decoded.rows; ++y)
            cmsDoTransform(transform, decoded.ptr(y), expected.ptr(y), static_cast<cmsUInt32Number>(decoded.cols));
        cmsDeleteTransform(transform);
        cmsCloseProfile(srgb);
        cmsCloseProfile(source);

        EXPECT_GT(largestDifference(decoded, expected), 10) << "the fixture is wide enough to show";
        EXPECT_LE(largestDifference(shown(preview), expected), 3);
        EXPECT_GT(largestDifference(shown(preview), decoded), 10) << "not a naive copy";
    });
}

TEST_F(PreviewTest, AFileThatCannotBeShownSaysSoAndSteppingGoesOn) {
    const std::string bad = (folder / "a.jpg").string();
    std::ofstream(bad) << "not an image";
    const std::string good = write("b.jpg", photo(90, 60, 7));
    select({bad});
    runPreview([&](BrowserImagePreview& preview) {
        EXPECT_FALSE(preview.viewer()->isVisible());
        EXPECT_TRUE(preview.messageLabel()->isVisible());
        EXPECT_EQ(preview.messageLabel()->text(), "Unable to show image. Reason: Failed to load image file.");
        stepAndWait(preview, ck::fs_preview::ArrowRight);
        EXPECT_EQ(preview.path(), good);
        EXPECT_TRUE(preview.viewer()->isVisible());
        EXPECT_FALSE(preview.messageLabel()->isVisible());
        EXPECT_EQ(preview.viewer()->image().size(), QSize(90, 60));
    });

    // Deleted after it was selected.
    select({good});
    fs::remove(good);
    runPreview([&](BrowserImagePreview& preview) {
        EXPECT_EQ(preview.messageLabel()->text(), "Unable to show image. Reason: Failed to load image file.");
        EXPECT_TRUE(preview.messageLabel()->isVisible());
    });
}

TEST_F(PreviewTest, WithoutADeviceTheUnprocessedImageIsShown) {
    const std::string path = write("a.jpg", photo(160, 100, 8));
    storeEdit(path, filmEdit());
    select({path});
    auto& device = Settings::instance().system.deviceId;
    const std::string saved = device.get();
    device = std::string("Gone: old card");
    test::ConsoleCapture console;
    runPreview([&](BrowserImagePreview& preview) {
        EXPECT_LE(largestDifference(shown(preview), cv::imread(path)), 1) << "not black";
    });
    device = saved;
    EXPECT_NE(console.text().find("*ERROR* [Browser] Preview Film process error: No command queue available."),
              std::string::npos)
        << console.text();
}

TEST_F(PreviewTest, TheStarsRateTheShownFileAndFollowItsRating) {
    const std::string path = write("<i>a.jpg", photo(90, 60, 9));
    select({path});
    runPreview([&](BrowserImagePreview& preview) {
        EXPECT_EQ(preview.nameLabel()->text().toStdString(), "<i>a.jpg");
        EXPECT_EQ(preview.nameLabel()->textFormat(), Qt::PlainText) << "a file name is never markup";

        ThumbnailRatingWidget* stars = preview.ratingWidget();
        QTest::mouseClick(stars, Qt::LeftButton, Qt::NoModifier, QPoint(1 * 25 + 10, stars->height() / 2));
        ASSERT_TRUE(QTest::qWaitFor([&] {
            const auto entry = CatalogRepository::instance().findEntryByPath(path);
            return entry && entry->rating == 2;
        }));
        EXPECT_EQ(stars->rating(), 2);

        // Ctrl+3 while the preview is open: the rating command, as the application hands keys over.
        CommandManager& manager = CommandManager::instance();
        manager.handleKeyEvent(Qt::Key_Control, QEvent::KeyPress);
        EXPECT_TRUE(manager.handleKeyEvent(Qt::Key_3, QEvent::KeyPress));
        manager.handleKeyEvent(Qt::Key_Control, QEvent::KeyRelease);
        EXPECT_TRUE(QTest::qWaitFor([&] { return stars->rating() == 3; }));
        EXPECT_EQ(CatalogRepository::instance().findEntryByPath(path)->rating, 3);
    });
    // The stored rating shows when the file is shown again.
    runPreview([&](BrowserImagePreview& preview) { EXPECT_EQ(preview.ratingWidget()->rating(), 3); });
}

// Holds the first `count` loads that start on their workers until released, or until stopped (as a
// load's next step ends a stopped load); later loads pass. Releases, waits for every load and
// removes itself when it goes.
class FirstLoadHeld {
public:
    explicit FirstLoadHeld(int count = 1) {
        BrowserImagePreview::loadStartingHook() = [this, count](std::stop_token stop) {
            std::unique_lock lock(mutex_);
            if (++starts_ > count) return;
            held_ = true;
            // Were the load on the GUI thread, nothing could release or stop it: it would time out.
            timedOut_ = !released_.wait_for(lock, stop, std::chrono::seconds(20), [this] { return release_; }) &&
                        !stop.stop_requested();
        };
    }
    ~FirstLoadHeld() {
        release();
        EXPECT_TRUE(QTest::qWaitFor([] { return BrowserImagePreview::runningLoads() == 0; }, 60000));
        BrowserImagePreview::loadStartingHook() = {};
    }
    void release() {
        {
            const std::lock_guard lock(mutex_);
            release_ = true;
        }
        released_.notify_all();
    }
    bool held() const {
        const std::lock_guard lock(mutex_);
        return held_;
    }
    bool timedOut() const {
        const std::lock_guard lock(mutex_);
        return timedOut_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable_any released_;
    bool release_ = false, held_ = false, timedOut_ = false;
    int starts_ = 0;
};

// The load runs off the GUI thread: while one is held on its thread the window keeps answering
// (a timer keeps firing) and stays loading, and a newer load makes the held one stale, so that
// only the newer picture is ever shown.
TEST_F(PreviewTest, TheWindowAnswersDuringALoadAndOnlyTheNewestLoadIsShown) {
    const std::string path = write("a.jpg", photo(160, 100, 10));
    storeEdit(path, filmEdit());
    select({path});
    runPreview([&](BrowserImagePreview& preview) {
        const cv::Mat plain = cv::imread(path);
        ASSERT_GT(meanDifference(shown(preview), plain), 3.0) << "the two loads must be told apart";

        int ticks = 0;
        QTimer ticking;
        QObject::connect(&ticking, &QTimer::timeout, [&] { ++ticks; });
        ticking.start(5);
        FirstLoadHeld hold;
        preview.loadAndShow(); // the film look, held
        ASSERT_TRUE(QTest::qWaitFor([&] { return hold.held(); }, 10000));
        const int ticksBefore = ticks;
        EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= ticksBefore + 5; }, 10000)) << "the timer stopped";
        EXPECT_TRUE(preview.isLoading());
        EXPECT_EQ(preview.cursor().shape(), Qt::WaitCursor);

        // A newer load of the same file without the edit overtakes the held one.
        UIStateStore::instance().uiState().browser.filmPreview = false;
        preview.loadAndShow();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !preview.isLoading(); }, 60000));
        EXPECT_LE(largestDifference(shown(preview), plain), 1);
        EXPECT_NE(preview.cursor().shape(), Qt::WaitCursor);

        hold.release();
        ASSERT_TRUE(QTest::qWaitFor([] { return BrowserImagePreview::runningLoads() == 0; }, 60000));
        QTest::qWait(50); // a result it posted would be shown by now
        EXPECT_FALSE(hold.timedOut());
        EXPECT_LE(largestDifference(shown(preview), plain), 1) << "the stale load's picture was shown";
        EXPECT_FALSE(preview.isLoading());
    });
    UIStateStore::instance().uiState().browser.filmPreview = true;
}

// Keys typed while pictures load all act, in order: the preview is held on a load of its first
// image and each step starts a load that is held too, yet each arrow steps on from the image the
// one before it reached (the selection follows), a held key and a key of no command do nothing,
// and Space or Escape closes at once, also when the window system hands it to the main window
// behind (Qt drops keys for a window a modal one blocks).
TEST_F(PreviewTest, KeysTypedWhilePicturesLoadActInTheOrderTyped) {
    const std::string a = write("a.jpg", photo(90, 60, 1));
    const std::string b = write("b.jpg", photo(90, 60, 2));
    const std::string c = write("c.jpg", photo(90, 60, 3));
    for (const auto& [closing, toMainWindow] : {std::pair{Qt::Key_Space, false}, std::pair{Qt::Key_Escape, true}}) {
        SCOPED_TRACE(closing);
        select({a});
        runPreview([&](BrowserImagePreview& preview) {
            FirstLoadHeld hold(5);
            preview.loadAndShow();
            ASSERT_TRUE(QTest::qWaitFor([&] { return hold.held(); }, 10000));
            ASSERT_TRUE(preview.isLoading());
            for (const std::string& reached : {b, c, c}) {
                preview.key_Right();
                EXPECT_EQ(preview.path(), reached);
                EXPECT_EQ(BrowserModel::instance().selectedItems(), std::vector<std::string>{reached});
            }
            preview.key_Left();
            EXPECT_EQ(preview.path(), b);
            EXPECT_TRUE(preview.isLoading());
            // A key the window system still hands to the main window behind does nothing there.
            QTest::keyClick(window->windowHandle(), Qt::Key_A);
            EXPECT_TRUE(preview.isVisible());
            QKeyEvent repeated(QEvent::KeyPress, closing, Qt::NoModifier, QString(), true);
            QApplication::sendEvent(&preview, &repeated);
            EXPECT_TRUE(preview.isVisible()) << "a held key does not close";
            QTest::keyClick(&preview, Qt::Key_A);
            EXPECT_TRUE(preview.isVisible());
            if (toMainWindow) {
                QTest::keyClick(window->windowHandle(), closing);
            } else {
                QTest::keyClick(&preview, closing);
            }
            EXPECT_FALSE(preview.isVisible()) << "the closing key typed during a load was dropped";
        });
        EXPECT_EQ(UIStateStore::instance().uiState().workspace, workspaces::browser);
        EXPECT_EQ(BrowserModel::instance().selectedItems(), std::vector<std::string>{b});
    }
}

// Counts the presses of keys other than modifiers that reach the object it watches.
class KeyPressCount : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            count += key != Qt::Key_Control && key != Qt::Key_Shift ? 1 : 0;
        }
        return false;
    }
};

// The keys typed right after the closing key come in the same delivery, while the closed preview
// is still there: they are the main window's, and the browser is the workspace again at once (its
// commands take Ctrl+A and Return). Closed by each way: a key to the preview, a key the window
// system hands to the main window behind, the window's close button.
TEST_F(PreviewTest, KeysAfterTheClosingKeyAreTheMainWindows) {
    const std::string a = write("a.jpg", photo(90, 60, 1));
    enum class Closing { KeyToThePreview, KeyToTheMainWindow, CloseButton };
    for (const Closing closing : {Closing::KeyToThePreview, Closing::KeyToTheMainWindow, Closing::CloseButton}) {
        SCOPED_TRACE(static_cast<int>(closing));
        select({a});
        KeyPressCount mainWindowKeys;
        window->installEventFilter(&mainWindowKeys);
        runPreview([&](BrowserImagePreview& preview) {
            QTest::keyClick(window.get(), Qt::Key_A);
            EXPECT_EQ(mainWindowKeys.count, 0) << "the open preview takes the main window's keys";
            if (closing == Closing::KeyToThePreview) QTest::keyClick(&preview, Qt::Key_Space);
            if (closing == Closing::KeyToTheMainWindow) QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
            if (closing == Closing::CloseButton) preview.close();
            EXPECT_EQ(UIStateStore::instance().uiState().workspace, workspaces::browser);
            QTest::keyClick(window.get(), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(window.get(), Qt::Key_Return);
            EXPECT_EQ(mainWindowKeys.count, 2) << "keys typed after the closing key were lost";
            // Where those keys took the user (the editor, the variants) stays once the preview is gone.
            UIStateStore::instance().switchToVariants();
        });
        window->removeEventFilter(&mainWindowKeys);
        EXPECT_EQ(UIStateStore::instance().uiState().workspace, workspaces::variants);
        UIStateStore::instance().switchToBrowser();
    }
}

// A preview closed at once, before its first load was due, loads nothing after; the closed preview,
// kept for the keys still addressed to its window, does not step with the next preview's arrows.
TEST_F(PreviewTest, AClosedPreviewLoadsAndStepsNoMore) {
    std::vector<std::string> images;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"}) {
        images.push_back(write(name, photo(90, 60, static_cast<int>(images.size()))));
    }
    select({images[2]});
    std::atomic<int> loads{0};
    BrowserImagePreview::loadStartingHook() = [&loads](std::stop_token) { ++loads; };
    QTimer::singleShot(0, window.get(), [] {
        if (BrowserImagePreview* preview = shownPreview()) preview->reject();
    });
    showFullscreenPreview();
    QTest::qWait(BrowserImagePreview::kFirstLoadDelayMs * 3);
    BrowserImagePreview::loadStartingHook() = {};
    EXPECT_EQ(loads.load(), 0) << "the closed preview still loaded its image";
    // Each step has room for a second one, which a closed preview stepping too would take.
    runPreview([&](BrowserImagePreview& preview) {
        for (const auto& [command, shows] :
             {std::pair{ck::fs_preview::ArrowRight, 3}, std::pair{ck::fs_preview::ArrowLeft, 2},
              std::pair{ck::fs_preview::ArrowDown, 3}, std::pair{ck::fs_preview::ArrowUp, 2}}) {
            SCOPED_TRACE(command);
            stepAndWait(preview, command);
            EXPECT_EQ(preview.path(), images[shows]);
            EXPECT_EQ(BrowserModel::instance().selectedItems(), std::vector<std::string>{images[shows]})
                << "the closed preview stepped too";
        }
    });
}

// Every opening is shown by the one preview window of the main window: a closed preview, kept
// hidden for the keys still addressed to its window, holds no picture, and the next opening takes
// it up instead of adding a screen-sized window beside it.
TEST_F(PreviewTest, OnePreviewWindowServesEveryOpeningAndAClosedOneHoldsNoPicture) {
    const std::string a = write("a.jpg", photo(90, 60, 1)), b = write("b.jpg", photo(90, 60, 2));
    const auto previews = [] {
        int count = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<BrowserImagePreview*>(widget) != nullptr) ++count;
        return count;
    };
    for (const std::string& image : {a, b, a}) {
        select({image});
        runPreview([&](BrowserImagePreview& preview) {
            EXPECT_EQ(preview.path(), image);
            EXPECT_EQ(previews(), 1) << "a closed preview stayed beside the open one";
        });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const BrowserImagePreview* kept = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* preview = qobject_cast<BrowserImagePreview*>(widget)) kept = preview;
        ASSERT_NE(kept, nullptr);
        EXPECT_FALSE(kept->isVisible());
        EXPECT_TRUE(kept->viewer()->image().isNull()) << "the closed preview holds its picture";
        EXPECT_EQ(UIStateStore::instance().uiState().workspace, workspaces::browser);
    }
}

// The browser's picture of each image shows the moment the preview opens or steps to it, before
// its load (held here) has ended; the loaded picture takes its place, and a step to an image the
// browser has no picture of keeps the last one until its own load ends.
TEST_F(PreviewTest, TheBrowsersPictureShowsAtOnceUntilTheLoadEnds) {
    const std::string a = write("a.jpg", photo(300, 200, 1));
    const std::string b = write("b.jpg", photo(300, 200, 2));
    const std::string c = write("c.jpg", photo(300, 200, 3));
    const auto small = [](int seed) {
        QImage picture(60, 40, QImage::Format_RGB32);
        picture.fill(QColor::fromHsv(seed * 90, 255, 200));
        return picture;
    };
    const std::map<std::string, QImage> pictures{{a, small(1)}, {b, small(2)}};
    select({a});
    bool ran = false;
    QTimer::singleShot(0, window.get(), [&] {
        auto hold = std::make_unique<FirstLoadHeld>(3);
        QPointer<BrowserImagePreview> preview;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            preview = shownPreview();
            return preview && preview->isVisible();
        }));
        EXPECT_EQ(preview->viewer()->image(), pictures.at(a)) << "nothing shown while the first load waits";
        ASSERT_TRUE(QTest::qWaitFor([&] { return hold->held(); }, 10000));
        preview->key_Right();
        EXPECT_EQ(preview->viewer()->image(), pictures.at(b));
        preview->key_Right();
        EXPECT_EQ(preview->viewer()->image(), pictures.at(b)) << "c has no browser picture";
        hold.reset(); // released; c's load is the newest
        EXPECT_TRUE(QTest::qWaitFor([&] { return !preview->isLoading(); }, 60000));
        EXPECT_LE(largestDifference(shown(*preview), cv::imread(c)), 1);
        ran = true;
        preview->close();
    });
    showFullscreenPreview([&](const std::string& entry) {
        const auto found = pictures.find(entry);
        return found != pictures.end() ? found->second : QImage();
    });
    EXPECT_TRUE(ran);
}

// Space just after the editor stored an edit (Return, and the browser back): the cell has no
// rendered picture of the edit yet (its render waits for the event loop), so the preview's first
// picture is the filmed preview closing stored of the edit, never the cell's plain thumbnail.
TEST_F(PreviewTest, AnEditJustStoredShowsItsLookFromTheFirstPicture) {
    const std::string path = write("a.jpg", photo(300, 200, 6));
    select({path});
    auto* list = window->findChild<BrowserImageList*>();
    ASSERT_NE(list, nullptr);
    BrowserItem* cell = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            cell = dynamic_cast<BrowserItem*>(list->findItem(path));
            return cell != nullptr && cell->isBuilt() && !cell->loadedImage()->picture().isNull();
        },
        60000));
    storeEdit(path, filmEdit());
    QImage edited;
    runPreview([&](BrowserImagePreview& preview) { edited = preview.viewer()->image(); });
    const cv::Mat plain = cv::imread(path);
    const double look = meanDifference(bgrOf(edited), plain);
    ASSERT_GT(look, 20.0) << "the film look differs clearly";
    const CatalogRepository& catalog = CatalogRepository::instance();
    ASSERT_TRUE(catalog.setEntryPreview(catalog.getOrCreateEntryId(path), filmed_preview::toStored(edited),
                                        filmed_preview::slot));

    FirstLoadHeld hold;
    cell->reloadAfterSession(); // as the browser does once the editor has stored the edit
    ASSERT_TRUE(cell->renderedImage()->sourceImage().empty()) << "the cell's rendered picture is not made yet";
    QImage first;
    QTimer::singleShot(0, window.get(), [&] {
        if (BrowserImagePreview* preview = shownPreview()) {
            first = preview->viewer()->image();
            preview->close();
        }
    });
    list->fullscreenPreview();
    CommandRunQueue::instance().deliverAsked(); // opens it before the event loop runs again
    ASSERT_FALSE(first.isNull()) << "a picture at once";
    cv::Mat shownFirst;
    cv::resize(bgrOf(first), shownFirst, plain.size(), 0, 0, cv::INTER_AREA);
    // The catalog keeps it lossy: near the edit's look, far from the plain picture.
    EXPECT_LT(meanDifference(shownFirst, bgrOf(edited)), look / 5) << "the edit's look";
    EXPECT_GT(meanDifference(shownFirst, plain), look / 2) << "not the plain picture";
}

// Which picture of its cell the preview shows first: an image shown with its edit never shows
// without it.
TEST(CellPreviewPictureTable, AnImageShownWithItsEditIsNeverShownPlain) {
    using enum CellPreviewPicture;
    struct Case {
        CellPreviewFacts facts;
        CellPreviewPicture expected;
    };
    const Case cases[] = {
        {{.filmPreview = false, .edited = true, .filmedPreview = true, .rendered = true, .wholePictures = true}, Loaded},
        {{.filmPreview = false, .edited = true, .filmedPreview = true, .rendered = true, .wholePictures = false}, None},
        {{.filmPreview = true, .edited = false, .wholePictures = true}, Loaded},
        {{.filmPreview = true, .edited = false, .wholePictures = false}, None},
        {{.filmPreview = true, .edited = true, .filmedPreview = true, .rendered = true, .wholePictures = true}, Filmed},
        {{.filmPreview = true, .edited = true, .filmedPreview = true, .wholePictures = false}, Filmed},
        {{.filmPreview = true, .edited = true, .rendered = true, .wholePictures = true}, Rendered},
        {{.filmPreview = true, .edited = true, .rendered = true, .wholePictures = false}, None},
        {{.filmPreview = true, .edited = true, .wholePictures = true}, None},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(cellPreviewPicture(cases[i].facts), cases[i].expected) << "case " << i;
    }
}

} // namespace
