// The editor image view and the histogram inspector on a real X server (the tests' private Xvfb),
// over the real session and renderers on the device. Each picture is kept in
// <build>/test-output/ui_editor_views_screens.
#include "app/Settings.h"
#include "app/UIStateStore.h"
#include "imaging/DisplayScreens.h"
#include "ui/views/EditorImageView.h"
#include "ui/views/HistogramInspector.h"

#include "../session/SessionTestSupport.h"
#include "../session/StartedSessionProcess.h"
#include "PictureCompare.h"
#include "XvfbScreens.h"

#include <QScreen>
#include <QTest>

#include <opencv2/imgcodecs.hpp>

#include <iostream>
#include <memory>

using namespace lumivant;
using namespace lumivant::test;

namespace {

// In this order: the server first, then the application on it.
const auto* const xServer = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment("1280x1024x24"));
const auto* const startedProcess =
    ::testing::AddGlobalTestEnvironment(new StartedSessionProcess("lumivant-editor-views-screens-test"));

QImage screenshot(QWidget& window, const std::string& name) {
    return test::screenshot(window, "ui_editor_views_screens", name);
}

using Screens = SessionTest;

// 6000 x 4000 in 1000 x 800: fitted to 1000 x 667 from row 66.5; the rows above and below are
// never painted by the view and keep the window's background.
TEST_F(Screens, AFittedImageLeavesTheLetterboxRowsUnpainted) {
    cv::Mat picture(4000, 6000, CV_8UC3, cv::Scalar(230, 0, 0));
    picture.rowRange(0, 2000).setTo(cv::Scalar(0, 0, 230));
    const std::string path = (folder() / "letterbox.jpg").string();
    ASSERT_TRUE(cv::imwrite(path, picture));

    UIStateStore::instance().state().editor.view = ViewOptions{};
    EditorImageView view;
    view.resize(1000, 800);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    UIStateStore::instance().mainWindow = &view;
    refreshScreenNames();
    session().openImages({path}, "");
    ASSERT_TRUE(pumpUntil([&] { return !view.fullProcessedImage().isNull() && !view.viewportProcessedImage().isNull(); }));
    settle();
    EXPECT_DOUBLE_EQ(view.offset().y(), 66.5);

    const QImage shot = screenshot(view, "letterbox");
    ASSERT_EQ(shot.size(), QSize(1000, 800));
    const QRgb background = view.palette().color(QPalette::Window).rgb();
    int painted = 0;
    for (int y = 0; y < 800; ++y) {
        if (y >= 66 && y <= 733) continue; // the image, edge rows blended
        for (int x = 0; x < 1000; ++x) painted += shot.pixel(x, y) != background;
    }
    EXPECT_EQ(painted, 0);
    EXPECT_LE(nearest(shot, QRect(0, 70, 1000, 320), QColor(230, 0, 0)), 40);
    EXPECT_LE(nearest(shot, QRect(0, 410, 1000, 320), QColor(0, 0, 230)), 40);
    EXPECT_GT(nearest(shot, QRect(0, 410, 1000, 320), QColor(230, 0, 0)), 100) << "no red below the middle";
    UIStateStore::instance().mainWindow = nullptr;
}

TEST_F(Screens, TheInspectorDrawsCurvesOnTheLeftAndTheWaveformOnTheRight) {
    cv::Mat picture(300, 400, CV_8UC3);
    for (int y = 0; y < picture.rows; ++y)
        for (int x = 0; x < picture.cols; ++x)
            picture.at<cv::Vec3b>(y, x) = cv::Vec3b(60, 120, static_cast<uchar>(x * 255 / 399)); // red across
    const std::string path = (folder() / "inspector.jpg").string();
    ASSERT_TRUE(cv::imwrite(path, picture));
    session().openImages({path}, "");
    settle();
    Settings::instance().system.showWaveform = true;
    HistogramInspector inspector;
    inspector.resize(600, 240);
    inspector.show();
    ASSERT_TRUE(pumpUntil([&] { return inspector.resultsInstalled() > 0 && !inspector.isComputing(); }));
    const QImage shot = screenshot(inspector, "inspector-waveform");
    Settings::instance().system.showWaveform = false;

    EXPECT_EQ(shot.pixel(2, 2), qRgb(44, 44, 44));
    EXPECT_EQ(shot.pixel(302, 2), qRgb(28, 28, 28)) << "the waveform's background, the top of its first column";
    const QRect curves(0, 0, 300, 240);
    EXPECT_LE(nearest(shot, curves, QColor(74, 74, 74)), 2) << "the luminance fill";
    for (const QColor curve : {QColor(255, 71, 28), QColor(0, 163, 42), QColor(31, 129, 255)}) {
        // Drawn at alpha 200 over the background or the fill.
        QColor over(qRound(curve.red() * 200 / 255.0 + 44 * 55 / 255.0), qRound(curve.green() * 200 / 255.0 + 44 * 55 / 255.0),
                    qRound(curve.blue() * 200 / 255.0 + 44 * 55 / 255.0));
        EXPECT_LE(nearest(shot, curves, over), 30) << curve.name().toStdString();
    }
    int lit = 0; // waveform pixels brighter than its background
    for (int y = 0; y < 240; ++y)
        for (int x = 300; x < 600; ++x) lit += qGray(shot.pixel(x, y)) > 40;
    EXPECT_GT(lit, 1000);
}

} // namespace
