// The image viewer on a screen of device pixel ratio 2 (the tests' private Xvfb scaled by
// QT_SCALE_FACTOR): the image is laid out at half its pixel size, so a 4000 x 3000 image fits an
// 800 x 600 view at 0.4 and the visible region is still counted in image pixels.
#include "ui/views/ImageViewer.h"

#include "UiTestSupport.h"
#include "support/ConsoleCapture.h"
#include "support/XvfbServer.h"

#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using namespace lumivant;

namespace {

class ScaledScreen : public ::testing::Environment {
public:
    void SetUp() override {
        server = std::make_unique<test::XvfbServer>("1600x1200x24");
        ASSERT_TRUE(server->running()) << "Xvfb did not start";
        server->becomeProcessDisplay();
        ::setenv("QT_SCALE_FACTOR", "2", 1);
        test::styledApplication();
    }
    std::unique_ptr<test::XvfbServer> server;
};

const auto* const scaledScreen = ::testing::AddGlobalTestEnvironment(new ScaledScreen);

} // namespace

TEST(ImageViewerOnAScaledScreen, FitsTheLogicalSize) {
    ImageViewer viewer;
    EXPECT_DOUBLE_EQ(viewer.screenPixelRatio(), 2.0) << "before its window exists: the primary screen's";
    viewer.resize(800, 600);
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    EXPECT_DOUBLE_EQ(viewer.screenPixelRatio(), 2.0);

    QImage image(4000, 3000, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    image.setDevicePixelRatio(2.0);
    viewer.setImage(image, true);
    EXPECT_EQ(viewer.logicalImageSize(), QSize(2000, 1500));
    EXPECT_DOUBLE_EQ(viewer.fitScale(), 0.4);
    EXPECT_EQ(viewer.offset(), QPointF(0, 0));

    // An odd pixel size rounds half away from zero.
    viewer.setImage(QImage(3001, 1999, QImage::Format_RGB32), true);
    EXPECT_EQ(viewer.logicalImageSize(), QSize(1501, 1000));

    viewer.setImage(image, true);
    const test::ConsoleCapture console;
    viewer.updateVisibleRegion();
    EXPECT_TRUE(console.has("Visible size: w= 4000 h= 3000")) << "the whole image, in its pixels";

    // Painted at that size: the image covers the view and nothing beyond.
    const QImage picture = viewer.grab().toImage();
    EXPECT_EQ(QColor(picture.pixel(picture.width() - 2, picture.height() - 2)), QColor(Qt::darkCyan));
}
