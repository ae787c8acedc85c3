// The thumbnail picture widget under the offscreen platform: its placeholder and status texts,
// the display conversion on the thread pool with results in call order, the size it adopts, a
// failed conversion, and destruction while a conversion runs.
#include "ui/widgets/DeferredImage.h"

#include "imaging/IccTransform.h"

#include "support/TestEnvironment.h"
#include "DeferredImageTestSupport.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <opencv2/imgproc.hpp>

#include <vector>

#include <gtest/gtest.h>

using namespace lumivant;

namespace {

// setImage is for producers; the tests are one.
class TestImage : public DeferredImage {
public:
    using DeferredImage::DeferredImage;
    using DeferredImage::setImage;
    QImage shown() { return grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

DeferredImage::Config config(int width, int height, int radius = 0) {
    DeferredImage::Config c;
    c.size = QSize(width, height);
    c.cornerRadius = radius;
    return c;
}

cv::Mat bgr(int width, int height, cv::Scalar colour) { return cv::Mat(height, width, CV_8UC3, colour); }

void application() { test::applicationWithMainWindow(); }

IccProfileHandle wideDisplayProfile() { return test::wideDisplayProfile(); }

bool waitReady(QSignalSpy& spy, int count) { return QTest::qWaitFor([&] { return spy.count() >= count; }, 5000); }

} // namespace

TEST(DeferredImage, PlaceholderIsADarkRoundedBoxSayingLoading) {
    application();
    TestImage image(config(123, 123, 7));
    image.show();
    const QImage shot = image.shown();
    shot.save(QString::fromStdString((test::outputDir("deferred-image") / "placeholder.png").string()));
    EXPECT_EQ(image.size(), QSize(123, 123));
    EXPECT_EQ(image.statusText(), "Loading");
    // A spot of the box away from the text, and the corner outside the rounding.
    EXPECT_EQ(QColor(shot.pixel(10, 60)), QColor(45, 45, 45));
    EXPECT_EQ(QColor(shot.pixel(5, 100)), QColor(45, 45, 45));
    EXPECT_NE(QColor(shot.pixel(0, 0)), QColor(45, 45, 45));
    // The grey text is drawn in the middle.
    bool text = false;
    for (int x = 30; x < 93 && !text; ++x) text = QColor(shot.pixel(x, 61)).red() > 80;
    EXPECT_TRUE(text);
}

TEST(DeferredImage, EmptyImagesShowTheirStatusAndAreReadyAtOnce) {
    application();
    const struct {
        DeferredImage::ErrorStatus status;
        const char* text;
    } cases[] = {{DeferredImage::NotFound, "Image not found"},
                 {DeferredImage::LoadFailed, "Error loading"},
                 {DeferredImage::NoError, "Loading"}};
    for (const auto& c : cases) {
        TestImage image(config(60, 60));
        QSignalSpy ready(&image, &DeferredImage::ready);
        // After a picture, so the empty image also clears it.
        image.setImage(bgr(60, 60, {0, 0, 255}), DeferredImage::NoError);
        ASSERT_TRUE(waitReady(ready, 1));
        image.setImage(cv::Mat(), c.status);
        EXPECT_EQ(ready.count(), 2) << c.text; // without an event loop turn
        EXPECT_EQ(image.statusText(), c.text);
        EXPECT_EQ(image.status(), c.status);
        EXPECT_TRUE(image.sourceImage().empty());
        EXPECT_EQ(QColor(image.shown().pixel(2, 2)), QColor(45, 45, 45)) << c.text;
    }
}

TEST(DeferredImage, PicturesArriveInCallOrderAndTheWidgetTakesTheirLogicalSize) {
    application();
    TestImage image(config(200, 200));
    QSignalSpy ready(&image, &DeferredImage::ready);
    const cv::Mat red = bgr(400, 266, {0, 0, 255});
    const cv::Mat blue = bgr(400, 266, {255, 0, 0});
    image.setImage(red, DeferredImage::NoError);
    EXPECT_EQ(image.statusText(), ""); // the label goes at once
    EXPECT_EQ(ready.count(), 0);       // the picture is not there yet
    EXPECT_TRUE(image.sourceImage().empty()); // while converting
    image.setImage(cv::Mat(), DeferredImage::NotFound); // behind the first conversion
    image.setImage(blue, DeferredImage::NoError);
    // The empty image waits too: nothing overtakes the running conversion.
    EXPECT_EQ(ready.count(), 0);
    EXPECT_EQ(image.statusText(), "");

    std::vector<QString> seen;
    QObject::connect(&image, &DeferredImage::ready, [&] { seen.push_back(image.statusText()); });
    ASSERT_TRUE(waitReady(ready, 3));
    QTest::qWait(50);
    EXPECT_EQ(ready.count(), 3);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1], "Image not found"); // served in call order
    EXPECT_EQ(seen[2], "");

    const qreal ratio = image.devicePixelRatioF();
    if (qgetenv("QT_SCALE_FACTOR") == "2") {
        EXPECT_EQ(ratio, 2.0);
        EXPECT_EQ(image.size(), QSize(200, 133));
    }
    EXPECT_EQ(image.size(), QSize(int(400 / ratio), int(266 / ratio)));
    EXPECT_EQ(image.sourceImage().data, blue.data); // shared, not copied
    const QColor shown(image.shown().pixel(image.width() / 2, image.height() / 2));
    EXPECT_GT(shown.blue(), 200);
    EXPECT_LT(shown.red(), 50);
}

TEST(DeferredImage, ARenderedPictureMatchesOneTransformIntoAnInjectedDisplayProfile) {
    application();
    IccManager& icc = IccManager::instance();
    const IccProfileHandle display = wideDisplayProfile();
    ASSERT_NE(display, nullptr);
    DeferredImage::setDisplayProfileOverride(display);
    cv::Mat source(40, 40, CV_8UC3);
    cv::randu(source, 0, 256);
    TestImage image(config(40, 40));
    QSignalSpy ready(&image, &DeferredImage::ready);
    image.setImage(source, DeferredImage::NoError);
    ASSERT_TRUE(waitReady(ready, 1));
    DeferredImage::setDisplayProfileOverride(nullptr);

    cv::Mat expected;
    ASSERT_TRUE(iccTransformLinear(source, icc.defaultProfile(), expected, display));
    ASSERT_EQ(image.devicePixelRatioF(), 1.0) << "compares one picture pixel per widget pixel";
    const QImage shot = image.shown();
    int worst = 0;
    int changed = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const QColor c(shot.pixel(x, y));
            const cv::Vec3b e = expected.at<cv::Vec3b>(y, x);
            const cv::Vec3b s = source.at<cv::Vec3b>(y, x);
            worst = std::max({worst, std::abs(c.blue() - e[0]), std::abs(c.green() - e[1]), std::abs(c.red() - e[2])});
            changed += std::abs(c.red() - s[2]) > 3;
        }
    EXPECT_LE(worst, 1);
    EXPECT_GT(changed, 100) << "the profile must differ visibly from the working space";
}

TEST(DeferredImage, AFailedConversionKeepsThePreviousPictureAndIsStillReady) {
    application();
    TestImage image(config(50, 50));
    QSignalSpy ready(&image, &DeferredImage::ready);
    image.setImage(bgr(50, 50, {0, 255, 0}), DeferredImage::NoError);
    ASSERT_TRUE(waitReady(ready, 1));
    // One channel is no format the display transform takes; with a display in another profile
    // it fails (logged, no exception).
    DeferredImage::setDisplayProfileOverride(wideDisplayProfile());
    image.setImage(cv::Mat(50, 50, CV_8UC1, cv::Scalar(200)), DeferredImage::NoError);
    DeferredImage::setDisplayProfileOverride(nullptr);
    ASSERT_TRUE(waitReady(ready, 2));
    EXPECT_FALSE(image.converting());
    const QColor shown(image.shown().pixel(25, 25));
    EXPECT_GT(shown.green(), 200);
    EXPECT_LT(shown.red(), 50);
    // And the widget keeps working.
    image.setImage(bgr(50, 50, {255, 0, 0}), DeferredImage::NoError);
    ASSERT_TRUE(waitReady(ready, 3));
    EXPECT_GT(QColor(image.shown().pixel(25, 25)).blue(), 200);
}

TEST(DeferredImage, OutlineAndBadgeAreDrawnOverAPictureOnly) {
    application();
    TestImage image(config(60, 60, 6));
    image.setSelectedFrame(true);
    image.setCropBadge(true);
    const QImage placeholder = image.shown();
    EXPECT_EQ(QColor(placeholder.pixel(1, 30)), QColor(45, 45, 45)); // no outline
    EXPECT_EQ(QColor(placeholder.pixel(14, 34)), QColor(45, 45, 45)); // no badge
    QSignalSpy ready(&image, &DeferredImage::ready);
    image.setImage(bgr(60, 60, {0, 0, 0}), DeferredImage::NoError);
    ASSERT_TRUE(waitReady(ready, 1));
    const QImage shot = image.shown();
    EXPECT_EQ(QColor(shot.pixel(1, 30)), QColor(Qt::white));
    EXPECT_EQ(QColor(shot.pixel(30, 30)), QColor(Qt::black));
    image.setSelectedFrame(false);
    EXPECT_EQ(QColor(image.shown().pixel(1, 30)), QColor(Qt::black));

    // On a white picture the badge's square, 26 px at 1 px from the left and bottom edges, darkens
    // white by black at alpha 140 to 115; the crop icon is drawn inside it, 20 px at 4 px from them.
    image.setImage(bgr(60, 60, {255, 255, 255}), DeferredImage::NoError);
    ASSERT_TRUE(waitReady(ready, 2));
    const QImage badged = image.shown();
    badged.save(QString::fromStdString((test::outputDir("deferred-image") / "crop-badge.png").string()));
    const QColor square(115, 115, 115);
    for (const QPoint inside : {QPoint(14, 34), QPoint(2, 45), QPoint(26, 45), QPoint(14, 58)}) {
        EXPECT_EQ(QColor(badged.pixel(inside)), square) << inside.x() << "," << inside.y();
    }
    for (const QPoint outside : {QPoint(14, 32), QPoint(28, 45), QPoint(40, 50), QPoint(30, 30)}) {
        EXPECT_EQ(QColor(badged.pixel(outside)), QColor(Qt::white)) << outside.x() << "," << outside.y();
    }
    int iconPixels = 0;
    for (int y = 36; y < 56; ++y) {
        for (int x = 4; x < 24; ++x) iconPixels += QColor(badged.pixel(x, y)) != square;
    }
    EXPECT_GT(iconPixels, 20) << "the crop icon is drawn over the square";
    image.setCropBadge(false);
    EXPECT_EQ(QColor(image.shown().pixel(14, 34)), QColor(Qt::white));
}

TEST(DeferredImage, DestroyedWhileConvertingReturnsAtOnceAndReceivesNothing) {
    application();
    cv::Mat large(3000, 4000, CV_8UC3);
    cv::randu(large, 0, 256);
    DeferredImage::setDisplayProfileOverride(wideDisplayProfile());
    int delivered = 0;
    for (int i = 0; i < 4; ++i) {
        auto* image = new TestImage(config(100, 100));
        QObject::connect(image, &DeferredImage::ready, [&] { ++delivered; });
        image->setImage(large, DeferredImage::NoError);
        image->setImage(large, DeferredImage::NoError); // one queued behind it
        delete image;
    }
    DeferredImage::setDisplayProfileOverride(nullptr);
    QThreadPool::globalInstance()->waitForDone();
    QTest::qWait(50); // the posted results arrive and are dropped
    EXPECT_EQ(delivered, 0);
}
