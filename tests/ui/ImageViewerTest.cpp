// The image viewer on its own (no renderer): fitting, the zoom steps of the wheel, the keys and
// the pinch, the limits, panning, the double click between fit and actual size, what it paints
// and what it reports; and that a viewer without an image does nothing.
#include "ui/views/ImageViewer.h"

#include "UiTestSupport.h"
#include "support/ConsoleCapture.h"

#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>

using namespace lumivant;

namespace {

// Left half red, right half blue.
QImage twoColourImage(int width, int height) {
    // A fresh QImage holds uninitialised pixels, so the two fills below must cover the whole area
    // between them.
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height, Qt::red);
    // The right part takes the odd column: a width of 5 gives 2 red columns and 3 blue.
    painter.fillRect(width / 2, 0, width - width / 2, height, Qt::blue);
    return image;
}

// A base class rather than a call in the fixture's constructor body, because bases are built
// before members.
struct WithApplication {
    WithApplication() { test::styledApplication(); }
};

// The application base is built before the member `parent`; a QWidget made before the application
// object would abort the program.
struct ViewerFixture : public ::testing::Test, WithApplication {
    ViewerFixture() {
        // The parent owns the viewer and deletes it with itself, so the fixture needs no teardown.
        viewer = new ImageViewer(&parent);
        parent.resize(800, 600);
        // No layout manages the viewer, so its size is set by hand and tests may resize it without
        // touching the parent. Being a child before the show, it becomes visible with its parent.
        viewer->resize(800, 600);
        parent.show();
    }
    // The image point under a widget point.
    QPointF imagePointAt(QPointF at) const { return (at - viewer->offset()) / viewer->scale(); }
    // Whether the viewer took the wheel event (an ignored one goes on to the widgets below).
    bool wheel(QPoint angleDelta, QPointF at = QPointF(400, 300)) {
        // The empty point is the pixel delta; only the angle delta carries the step.
        QWheelEvent event(at, viewer->mapToGlobal(at), QPoint(), angleDelta, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewer, &event);
        // An ignored wheel event climbs to the parent, but a plain QWidget ignores it too, so the
        // flag read here is the viewer's answer.
        return event.isAccepted();
    }

    QWidget parent;
    ImageViewer* viewer;
};

TEST_F(ViewerFixture, FitsCentredAndTheFirstWheelStepsReportTheirPercent) {
    viewer->setImage(twoColourImage(1600, 900), true);
    EXPECT_TRUE(viewer->isFitMode());
    // The narrower ratio wins: 800 / 1600 = 0.5 against 600 / 900 = 0.67. The image is then 450
    // high, which leaves 75 above and below.
    EXPECT_DOUBLE_EQ(viewer->scale(), 0.5);
    EXPECT_DOUBLE_EQ(viewer->fitScale(), 0.5);
    EXPECT_EQ(viewer->offset(), QPointF(0, (600 - 450) * 0.5));

    // Attached after setImage, so whatever the first fit emits is not counted.
    QSignalSpy changed(viewer, &ImageViewer::scaleChanged);
    const QPointF anchor(200, 100);
    // With offset (0, 75) and scale 0.5 this is image point (400, 50). At scale 0.625 it stays
    // under the wheel only if the offset becomes (-50, 68.75).
    const QPointF under = imagePointAt(anchor);
    EXPECT_TRUE(wheel(QPoint(0, 120), anchor));
    ASSERT_EQ(changed.count(), 1);
    // The percentage is relative to the fit scale, not to actual size: 0.625 / 0.5 = 125 %.
    EXPECT_EQ(changed.takeFirst().at(0).toInt(), 125);
    EXPECT_FALSE(viewer->isFitMode());
    EXPECT_NEAR((imagePointAt(anchor) - under).manhattanLength(), 0, 1e-9) << "the point under the wheel stays";

    QTest::keyClick(viewer, Qt::Key_0);
    EXPECT_TRUE(viewer->isFitMode());
    wheel(QPoint(0, -120));
    // One signal in total since the list was emptied, so the refit by the 0 key reported no scale
    // change. The step out divides by 1.25, giving 80 %.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.takeFirst().at(0).toInt(), 80);
}

TEST_F(ViewerFixture, SmallOrSidewaysWheelStepsArePassedOn) {
    viewer->setImage(twoColourImage(1600, 900), true);
    QSignalSpy changed(viewer, &ImageViewer::scaleChanged);
    // Two rules are covered: a vertical part under 10 either way is refused, and so is a step with
    // a sideways part, however small, even when its vertical part is big enough.
    const QPoint passedOn[] = {{0, 9}, {0, -9}, {0, 0}, {5, 120}, {-120, 0}, {1, -10}};
    for (const QPoint delta : passedOn) {
        EXPECT_FALSE(wheel(delta)) << delta.x() << "," << delta.y();
    }
    EXPECT_EQ(changed.count(), 0);
    EXPECT_DOUBLE_EQ(viewer->scale(), 0.5);
    EXPECT_TRUE(wheel(QPoint(0, 10)));
    EXPECT_EQ(changed.count(), 1) << "a step of 10 zooms";
}

TEST_F(ViewerFixture, KeysZoomAboutTheCentreAndZeroRefitsWithoutTheFitSignal) {
    viewer->setImage(twoColourImage(1600, 1200), true);
    QSignalSpy changed(viewer, &ImageViewer::scaleChanged);
    QSignalSpy fitted(viewer, &ImageViewer::scaleSetToFit);
    const QPointF centre(400, 300);
    const QPointF under = imagePointAt(centre);
    struct Case {
        Qt::Key key;
        int percent;
    };
    // The cases build on one another, so their order matters: 100 x 1.25 = 125, x 1.25 = 156.25
    // reported as 156, then back through 125 to 100.
    for (const Case& c : {Case{Qt::Key_Plus, 125}, Case{Qt::Key_Equal, 156}, Case{Qt::Key_Minus, 125},
                          Case{Qt::Key_Underscore, 100}}) {
        QTest::keyClick(viewer, c.key);
        // Stops the test here, since takeFirst on an empty list is not allowed.
        ASSERT_FALSE(changed.isEmpty()) << c.key;
        EXPECT_EQ(changed.takeFirst().at(0).toInt(), c.percent) << c.key;
        EXPECT_NEAR((imagePointAt(centre) - under).manhattanLength(), 0, 1e-9) << c.key;
    }
    // Leaves fit mode first, so that the 0 key has something to undo.
    QTest::keyClick(viewer, Qt::Key_Plus);
    QTest::keyClick(viewer, Qt::Key_0);
    EXPECT_TRUE(viewer->isFitMode());
    EXPECT_DOUBLE_EQ(viewer->scale(), 0.5);
    // scaleSetToFit belongs to the double click; the key refits silently.
    EXPECT_EQ(fitted.count(), 0);
}

TEST_F(ViewerFixture, ZoomStopsAtItsLimitsAndAStopEmitsNothing) {
    viewer->setImage(twoColourImage(1600, 1200), true);
    QSignalSpy changed(viewer, &ImageViewer::scaleChanged);
    QSignalSpy geometry(viewer, &ImageViewer::geometryChanged);
    struct Case {
        double factor;
        double limit;
    };
    // The full-screen viewer zooms from a twentieth to twenty times.
    for (const Case& c : {Case{1000.0, 20.0}, Case{1e-6, 0.05}}) {
        viewer->zoomAt(c.factor, QPointF(100, 100));
        EXPECT_DOUBLE_EQ(viewer->scale(), c.limit);
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(changed.takeFirst().at(0).toInt(), std::lround(c.limit / 0.5 * 100));
        const QPointF offset = viewer->offset();
        const int geometryBefore = geometry.count();
        // Pushes further into the limit just reached, about another point, so an offset worked out
        // from the requested factor instead of the held one would show as a shift.
        viewer->zoomAt(c.factor > 1 ? ImageViewer::kZoomInFactor : ImageViewer::kZoomOutFactor, QPointF(300, 200));
        EXPECT_DOUBLE_EQ(viewer->scale(), c.limit);
        EXPECT_EQ(viewer->offset(), offset);
        EXPECT_EQ(changed.count(), 0) << "a zoom that changes nothing says nothing";
        EXPECT_EQ(geometry.count(), geometryBefore);
    }
}

TEST_F(ViewerFixture, DoubleClickGoesToActualSizeKeepingThePointAndBackToFit) {
    viewer->setImage(twoColourImage(1600, 1200), true);
    QSignalSpy toActual(viewer, &ImageViewer::scaleSetTo100);
    QSignalSpy toFit(viewer, &ImageViewer::scaleSetToFit);
    const QPoint click(250, 410);
    // Image point (500, 820), so at scale 1 the offset has to be (-250, -410).
    const QPointF under = imagePointAt(click);
    QTest::mouseDClick(viewer, Qt::LeftButton, Qt::NoModifier, click);
    EXPECT_EQ(toActual.count(), 1);
    EXPECT_EQ(toFit.count(), 0);
    EXPECT_DOUBLE_EQ(viewer->scale(), 1.0);
    EXPECT_FALSE(viewer->isFitMode());
    EXPECT_NEAR((imagePointAt(click) - under).manhattanLength(), 0, 1e-9) << "the clicked point stays";

    // The way back to fit depends on the mode, not on the place clicked, so a far corner serves.
    QTest::mouseDClick(viewer, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(toFit.count(), 1);
    EXPECT_EQ(toActual.count(), 1);
    EXPECT_TRUE(viewer->isFitMode());
    EXPECT_DOUBLE_EQ(viewer->scale(), 0.5);
}

TEST_F(ViewerFixture, DragPansAndAResizeInFitModeRefits) {
    viewer->setImage(twoColourImage(1600, 1200), true);
    QSignalSpy geometry(viewer, &ImageViewer::geometryChanged);
    const QPointF start = viewer->offset();
    QTest::mousePress(viewer, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    EXPECT_EQ(viewer->cursor().shape(), Qt::ClosedHandCursor);
    // A move has no button of its own; the held left button is given in the buttons state, as in a
    // real drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(130, 90), viewer->mapToGlobal(QPointF(130, 90)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewer, &move);
    QTest::mouseRelease(viewer, Qt::LeftButton, Qt::NoModifier, QPoint(130, 90));
    // The pan is the pointer's travel, (130 - 100, 90 - 100), and is not held back although the
    // image exactly fills the view.
    EXPECT_EQ(viewer->offset(), start + QPointF(30, -10));
    EXPECT_EQ(geometry.count(), 1);
    EXPECT_EQ(viewer->cursor().shape(), Qt::ArrowCursor);
    EXPECT_TRUE(viewer->isFitMode()) << "panning keeps fit mode";

    viewer->resize(400, 600);
    // 400 / 1600 = 0.25 is now the narrower ratio; the image is 300 high and centred in 600, hence
    // the offset of 150.
    EXPECT_DOUBLE_EQ(viewer->scale(), 0.25) << "refitted, the pan dropped";
    EXPECT_EQ(viewer->offset(), QPointF(0, 150));

    viewer->zoomAt(2.0, QPointF(0, 0));
    const int before = geometry.count();
    viewer->resize(500, 500);
    // A refit to 500 x 500 would have given 0.3125, so 0.5 shows that none took place.
    EXPECT_DOUBLE_EQ(viewer->scale(), 0.5) << "outside fit mode the scale stays";
    EXPECT_EQ(geometry.count(), before + 1);
}

TEST_F(ViewerFixture, PinchZoomsByTheDampedAccumulatedFactor) {
    viewer->setImage(twoColourImage(1600, 1200), true);
    QSignalSpy changed(viewer, &ImageViewer::scaleChanged);
    // The start of a pinch only leaves fit mode; it does not zoom.
    viewer->pinch(Qt::GestureStarted, 1.0, QPointF(400, 300));
    EXPECT_FALSE(viewer->isFitMode());
    EXPECT_EQ(changed.count(), 0);
    viewer->pinch(Qt::GestureUpdated, 3.0, QPointF(400, 300)); // (3 - 1) * 0.05 + 1
    // The finishing event zooms as well, on top of the scale the update left: 0.55 x 0.98 = 0.539,
    // which is 107.8 % of the fit.
    viewer->pinch(Qt::GestureFinished, 0.6, QPointF(400, 300)); // (0.6 - 1) * 0.05 + 1
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 110);
    EXPECT_EQ(changed.at(1).at(0).toInt(), 108); // 110 x 0.98
    EXPECT_DOUBLE_EQ(viewer->scale(), 0.5 * 1.1 * 0.98);
}

TEST_F(ViewerFixture, PaintsTheImageScaledAndTranslated) {
    viewer->resize(400, 400);
    viewer->setImage(twoColourImage(200, 100), true); // fit 2, offset (0, 100)
    const QImage picture = viewer->grab().toImage();
    // Widget point (100, 200) is image point (50, 50), in the red half; (300, 200) is (150, 50),
    // in the blue one.
    EXPECT_EQ(QColor(picture.pixel(100, 200)), QColor(Qt::red));
    EXPECT_EQ(QColor(picture.pixel(300, 200)), QColor(Qt::blue));
    // One row below the image's top edge at y = 100, which pins the vertical offset.
    EXPECT_EQ(QColor(picture.pixel(300, 101)), QColor(Qt::blue));
    // The image spans y from 100 to 300, so these points lie in the bands above and below it. Only
    // the image's colours are ruled out, which leaves the background free to change.
    for (const QPoint outside : {QPoint(200, 50), QPoint(200, 350)}) {
        const QColor c(picture.pixel(outside));
        EXPECT_NE(c, QColor(Qt::red));
        EXPECT_NE(c, QColor(Qt::blue));
    }
}

TEST_F(ViewerFixture, TheVisibleRegionGoesToTheLog) {
    viewer->resize(500, 400);
    viewer->setImage(twoColourImage(1000, 800), true);
    const test::ConsoleCapture console;
    QSignalSpy geometry(viewer, &ImageViewer::geometryChanged);
    // Actual size set this way does not keep the centre, which would have needed an offset of
    // (-250, -200).
    viewer->setScale100(); // offset (0, 0): the top-left 500 x 400 pixels
    EXPECT_EQ(geometry.count(), 1);
    EXPECT_TRUE(console.has("Scale= 1 Offset = QPointF(0,0)"));
    EXPECT_TRUE(console.has("Visible reg: x1= 0 x2= 500 y1= 0 y2= 400"));
    EXPECT_TRUE(console.has("Visible size: w= 500 h= 400"));
    // The same region as fractions of the image: 500 / 1000 and 400 / 800.
    EXPECT_TRUE(console.has("Normalized: x1= 0 x2= 0.5 y1= 0 y2= 0.5"));
}

TEST_F(ViewerFixture, WithoutAnImageNothingHappens) {
    QSignalSpy changed(viewer, &ImageViewer::scaleChanged);
    QSignalSpy toActual(viewer, &ImageViewer::scaleSetTo100);
    QSignalSpy toFit(viewer, &ImageViewer::scaleSetToFit);
    QSignalSpy geometry(viewer, &ImageViewer::geometryChanged);
    const test::ConsoleCapture console;

    viewer->fitToWindow();
    // Without an image the fit must not even switch the mode on, or the resize below would try to
    // refit.
    EXPECT_FALSE(viewer->isFitMode());
    viewer->zoomAt(2.0, QPointF(10, 10));
    viewer->updateVisibleRegion();
    viewer->setScale100();
    wheel(QPoint(0, 120));
    for (Qt::Key key : {Qt::Key_Plus, Qt::Key_Minus, Qt::Key_0}) QTest::keyClick(viewer, key);
    QTest::mouseDClick(viewer, Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
    QTest::mousePress(viewer, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseMove(viewer, QPoint(60, 60));
    QTest::mouseRelease(viewer, Qt::LeftButton, Qt::NoModifier, QPoint(60, 60));
    viewer->resize(300, 300);
    viewer->pinch(Qt::GestureUpdated, 2.0, QPointF(5, 5));

    EXPECT_DOUBLE_EQ(viewer->scale(), 1.0);
    EXPECT_EQ(viewer->offset(), QPointF(0, 0));
    // Counts cannot be negative, so a sum of zero means that none of the four signals came.
    EXPECT_EQ(changed.count() + toActual.count() + toFit.count() + geometry.count(), 0);
    EXPECT_FALSE(console.has("Scale=") || console.has("Visible")) << console.text();
    const QImage picture = viewer->grab().toImage();
    // A corner and the centre of the 300 x 300 view share one colour, whatever the background is.
    EXPECT_EQ(picture.pixel(10, 10), picture.pixel(150, 150)) << "nothing painted";
}

} // namespace
