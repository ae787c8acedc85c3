// The crop editor as a user drives it, on the tests' private Xvfb: a 2000 x 1000 picture in a
// 1080 x 580 editor is fitted at scale 0.5 with its top-left corner at (40, 40), so the widget
// places of the rectangle's parts are known numbers. Hit tests and cursors, every kind of drag,
// the limits of the rectangle, the rotate drag, the painting, and a 16-bit source shown as its
// 8-bit twin.
#include "imaging/ImageConversions.h"
#include "imaging/ImageGeometry.h"
#include "ui/crop/CropEditor.h"

#include "UiTestSupport.h"
#include "support/TestEnvironment.h"
#include "support/XvfbServer.h"

#include <QMouseEvent>
#include <QScreen>
#include <QTest>

#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <memory>
#include <vector>

using namespace lumivant;
using namespace lumivant::test;

namespace {

// Drives a real crop editor widget with synthetic mouse events and checks the two results it
// gives: the rectangle in widget pixels and the settings it emits as fractions of the image. The
// environment must bring up the display and the application before a widget can exist. Tests then
// build their own Editor, which shows the widget, seeds it with an image and a crop and collects
// emissions. Gestures go through Qt's synchronous event delivery, so a test can read both results
// as soon as a gesture returns.
class PrivateScreen : public ::testing::Environment {
public:
    void SetUp() override {
        // The order matters: the server has to run and be the process's display before
        // styledApplication() is called, because a QApplication connects to its display when it is
        // constructed.
        server = std::make_unique<XvfbServer>("1280x720x24");
        ASSERT_TRUE(server->running()) << "Xvfb did not start";
        server->becomeProcessDisplay();
        styledApplication();
    }
    // A member rather than a local of SetUp, so that the server outlives SetUp and is still there
    // while the tests run.
    std::unique_ptr<XvfbServer> server;
};

// Registered during static initialisation, before the tests run; GoogleTest takes ownership of the
// object, so nothing here deletes it.
const auto* const privateScreen = ::testing::AddGlobalTestEnvironment(new PrivateScreen);

// Smooth in both directions with a few hard edges: every fitted pixel differs from its neighbours.
cv::Mat picture(int depth = CV_8U) {
    // Blue climbs with x from 20 to 219, red climbs with y from 30 to 219, and green switches
    // between 60 and 180 in 100-pixel squares. A shifted, mirrored or channel-swapped view
    // therefore looks different.
    cv::Mat image(1000, 2000, CV_8UC3);
    for (int y = 0; y < image.rows; ++y)
        for (int x = 0; x < image.cols; ++x)
            image.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uchar>(20 + 200 * x / image.cols),
                                                  static_cast<uchar>(((x / 100 + y / 100) % 2) ? 180 : 60),
                                                  static_cast<uchar>(30 + 190 * y / image.rows));
    if (depth == CV_16U) image.convertTo(image, CV_16U, 257.0);
    return image;
}

// All four values are fractions of the image, not pixels: x 0.25 of a 2000-pixel width is image
// column 500, shown at 40 + 250 = 290 in the widget.
CropSettings cropOf(double x, double y, double w, double h) {
    CropSettings settings;
    settings.crop = {x, y, w, h};
    return settings;
}

struct Editor {
    explicit Editor(const cv::Mat& image = picture(), const CropSettings& settings = cropOf(0.25, 0.25, 0.5, 0.5)) {
        editor.resize(1080, 580);
        editor.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&editor));
        editor.setImage(image);
        editor.setSettings(settings);
        // Connected after the seeding, so the list starts empty and records what the later calls
        // and gestures of a test send out.
        QObject::connect(&editor, &CropEditor::settingsChanged,
                         [this](const CropSettings& s) { emitted.push_back(s); });
    }
    // The held buttons tell a drag from a hover: a move with the left button held continues a
    // drag, one with none held is a hover. On a release Qt's button state no longer holds the
    // released button, hence NoButton there.
    void send(QEvent::Type type, QPointF at, Qt::MouseButtons held) {
        QMouseEvent event(type, at, editor.mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(&editor, &event);
    }
    // A press, a move to each further point and a release at the last.
    void drag(const std::vector<QPointF>& points) {
        // The list must not be empty. With a single point the loop is skipped and the gesture is a
        // plain click, a press and a release at the same place.
        send(QEvent::MouseButtonPress, points.front(), Qt::LeftButton);
        for (std::size_t i = 1; i < points.size(); ++i) send(QEvent::MouseMove, points[i], Qt::LeftButton);
        send(QEvent::MouseButtonRelease, points.back(), Qt::NoButton);
    }
    void hover(QPointF at) { send(QEvent::MouseMove, at, Qt::NoButton); }

    CropEditor editor;
    std::vector<CropSettings> emitted;
};

} // namespace

TEST(CropEditor, FitsTheImageInsideTheMarginAndPlacesTheRectangle) {
    Editor e;
    EXPECT_DOUBLE_EQ(e.editor.scale(), 0.5);
    EXPECT_EQ(e.editor.imageOffset(), QPointF(40, 40));
    EXPECT_EQ(e.editor.cropRect(), QRectF(290, 165, 500, 250));
    // A taller widget centres the image vertically.
    e.editor.resize(1080, 780);
    QApplication::processEvents();
    // The free area is now 1000 x 700, and the width still limits the scale to 0.5. The picture is
    // 500 high, so the top lies at 40 + (700 - 500) / 2 = 140, and the rectangle moves down by the
    // same 100.
    EXPECT_EQ(e.editor.imageOffset(), QPointF(40, 140));
    EXPECT_EQ(e.editor.cropRect(), QRectF(290, 265, 500, 250));
}

TEST(CropEditor, HitTestsInOrderAndShowsTheCursorOfEachPart) {
    Editor e; // rectangle (290, 165) to (790, 415)
    struct Case {
        QPointF at;
        CropEditor::DragMode mode;
        Qt::CursorShape cursor;
    };
    // The points sit at the limits of the parts. A corner square reaches 10 pixels each way from
    // its corner, and an edge band 5 pixels outwards, starting 20 from the corner. So (305, 165),
    // on the edge but 15 from the corner, falls through to Move, and (540, 159), 6 above the edge,
    // to Rotate.
    const Case cases[] = {
        {{280, 155}, CropEditor::TopLeft, Qt::SizeFDiagCursor},     // the square's corner
        {{300, 175}, CropEditor::TopLeft, Qt::SizeFDiagCursor},     // inside the rectangle, still the square
        {{790, 165}, CropEditor::TopRight, Qt::SizeBDiagCursor},
        {{799, 424}, CropEditor::BottomRight, Qt::SizeFDiagCursor},
        {{290, 415}, CropEditor::BottomLeft, Qt::SizeBDiagCursor},
        {{310, 160}, CropEditor::Top, Qt::SizeVerCursor},           // the band starts 20 from the corner
        {{540, 420}, CropEditor::Bottom, Qt::SizeVerCursor},
        {{285, 290}, CropEditor::Left, Qt::SizeHorCursor},
        {{795, 395}, CropEditor::Right, Qt::SizeHorCursor},
        {{305, 165}, CropEditor::Move, Qt::OpenHandCursor},         // between corner square and band
        {{540, 290}, CropEditor::Move, Qt::OpenHandCursor},
        {{540, 159}, CropEditor::Rotate, Qt::CrossCursor},          // above the band
        {{100, 100}, CropEditor::Rotate, Qt::CrossCursor},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(e.editor.hitTest(c.at), c.mode) << c.at.x() << "," << c.at.y();
        e.hover(c.at);
        EXPECT_EQ(e.editor.cursor().shape(), c.cursor) << c.at.x() << "," << c.at.y();
    }
    EXPECT_EQ(CropEditor::cursorForDragMode(CropEditor::None), Qt::ArrowCursor);
    EXPECT_TRUE(e.emitted.empty()) << "hovering emits nothing";
}

TEST(CropEditor, EdgeAndCornerDragsMoveTheirEdges) {
    struct Case {
        QPointF from;
        QRectF expected;
    };
    // Each dragged by (+30, +20) from the rectangle (290, 165, 500, 250).
    const Case cases[] = {
        {{290, 165}, QRectF(320, 185, 470, 230)}, {{540, 165}, QRectF(290, 185, 500, 230)},
        {{790, 165}, QRectF(290, 185, 530, 230)}, {{790, 290}, QRectF(290, 165, 530, 250)},
        {{790, 415}, QRectF(290, 165, 530, 270)}, {{540, 415}, QRectF(290, 165, 500, 270)},
        {{290, 415}, QRectF(320, 165, 470, 270)}, {{290, 290}, QRectF(320, 165, 470, 250)},
    };
    for (const Case& c : cases) {
        // A new editor for each case, since a drag leaves the rectangle changed and the expected
        // values count from the starting one.
        Editor e;
        // Two moves, so that the offset must be counted from the press: adding up both distances
        // would give (45, 30) instead of (30, 20).
        e.drag({c.from, c.from + QPointF(15, 10), c.from + QPointF(30, 20)});
        EXPECT_EQ(e.editor.cropRect(), c.expected) << c.from.x() << "," << c.from.y();
        // One emission for the whole gesture, although it had two moves.
        ASSERT_EQ(e.emitted.size(), 1u);
        const CropParams& p = e.emitted[0].crop;
        // Back from widget pixels to fractions: the shown picture is 1000 x 500 and begins at 40.
        // For the top-left drag, x is (320 - 40) / 1000 = 0.28 and y is (185 - 40) / 500 = 0.29.
        EXPECT_NEAR(p.x, (c.expected.left() - 40) / 1000, 1e-12);
        EXPECT_NEAR(p.y, (c.expected.top() - 40) / 500, 1e-12);
        EXPECT_NEAR(p.w, c.expected.width() / 1000, 1e-12);
        EXPECT_NEAR(p.h, c.expected.height() / 500, 1e-12);
    }
}

TEST(CropEditor, KeepsTheRectangleAtLeastTwentyPixelsAndInsideTheImage) {
    {
        SCOPED_TRACE("the top-left corner past the bottom-right");
        Editor e;
        e.drag({{290, 165}, {600, 300}, {900, 500}});
        EXPECT_GE(e.editor.cropRect().width(), 20.0);
        EXPECT_GE(e.editor.cropRect().height(), 20.0);
        ASSERT_EQ(e.emitted.size(), 1u);
        // The limit is in widget pixels, so the fractions differ by axis: 0.02 of the width, 0.04
        // of the height.
        EXPECT_NEAR(e.emitted[0].crop.w, 20.0 / 1000, 1e-12);
        EXPECT_NEAR(e.emitted[0].crop.h, 20.0 / 500, 1e-12);
    }
    {
        SCOPED_TRACE("larger than the image");
        Editor e(picture(), cropOf(0.1, 0.2, 0.9, 0.8));
        // This crop already ends at the image's corner, (1040, 540) in the widget; the drag pulls
        // it 300 and 200 pixels further out, and the rectangle must stop at the image.
        e.drag({{1040, 540}, {1200, 700}, {1340, 740}});
        const QRectF r = e.editor.cropRect();
        EXPECT_DOUBLE_EQ(r.right(), 1040.0);
        EXPECT_DOUBLE_EQ(r.bottom(), 540.0);
        ASSERT_EQ(e.emitted.size(), 1u);
        const CropParams& p = e.emitted[0].crop;
        EXPECT_GE(p.x, 0.0);
        EXPECT_GE(p.y, 0.0);
        // Compared without a tolerance: a sum of x and w above one by a mere rounding error would
        // fail here.
        EXPECT_LE(p.w, 1.0 - p.x);
        EXPECT_LE(p.h, 1.0 - p.y);
    }
    {
        SCOPED_TRACE("a right edge dragged past the image from inside it");
        Editor e(picture(), cropOf(0.5, 0.25, 0.4, 0.5));
        e.drag({{940, 290}, {1300, 290}});
        const CropParams& p = e.emitted.at(0).crop;
        EXPECT_DOUBLE_EQ(e.editor.cropRect().right(), 1040.0);
        EXPECT_NEAR(p.x + p.w, 1.0, 1e-12);
        EXPECT_LE(p.w, 1.0 - p.x);
    }
    {
        SCOPED_TRACE("a width below the least fraction");
        Editor e(picture(), cropOf(0.3, 0.3, 0.001, 0.5));
        // The limit for seeded settings is a fraction, 0.01, which is 10 widget pixels here and so
        // below the 20 pixels that hold for a drag.
        EXPECT_DOUBLE_EQ(e.editor.settings().crop.w, 0.01);
        EXPECT_DOUBLE_EQ(e.editor.settings().crop.h, 0.5);
        EXPECT_TRUE(e.emitted.empty()) << "new settings are never emitted";
    }
}

TEST(CropEditor, ProportionsHoldAboutTheCentreThroughACornerDrag) {
    CropSettings settings = cropOf(0.25, 0.25, 0.5, 0.5);
    settings.proportion_x = 16;
    settings.proportion_y = 9;
    Editor e(picture(), settings);
    // 500 x 250 is wider than 16:9: the width shrinks about the centre.
    EXPECT_NEAR(e.editor.cropRect().width(), 250.0 * 16 / 9, 1e-9);
    EXPECT_EQ(e.editor.cropRect().center(), QPointF(540, 290));
    const QRectF before = e.editor.cropRect();
    // Before the drag the rectangle is about 444.4 x 250. Pulled by (60, 100) it becomes 504.4 x
    // 350, taller than 16:9, so the height is cut to about 283.75 around the new centre (570,
    // 340).
    e.drag({before.bottomRight(), before.bottomRight() + QPointF(60, 100)});
    const QRectF dragged(before.topLeft(), before.bottomRight() + QPointF(60, 100));
    const QRectF after = e.editor.cropRect();
    EXPECT_NEAR(after.width() / after.height(), 16.0 / 9.0, 1e-9);
    EXPECT_NEAR(after.center().x(), dragged.center().x(), 1e-9);
    EXPECT_NEAR(after.center().y(), dragged.center().y(), 1e-9);
    EXPECT_NEAR(after.width(), dragged.width(), 1e-9) << "the taller rectangle keeps its width";
    const CropParams& p = e.emitted.at(0).crop;
    // Fractions have to be scaled by the image's sides before their ratio means anything, as the
    // picture is twice as wide as high.
    EXPECT_NEAR((p.w * 2000) / (p.h * 1000), 16.0 / 9.0, 1e-9);
}

TEST(CropEditor, AClickEmitsTheSettingsUnchanged) {
    Editor e;
    const CropSettings before = e.editor.settings();
    // The point lies inside the rectangle, so this is a Move of no distance. It still emits once,
    // and the settings are compared whole.
    e.drag({{540, 290}});
    ASSERT_EQ(e.emitted.size(), 1u);
    EXPECT_EQ(e.emitted[0], before);
}

TEST(CropEditor, AMoveDragSlidesTheImageUnderTheRectangle) {
    Editor e;
    e.drag({{540, 290}, {500, 270}});
    // The picture follows the pointer by (-40, -20). With the rectangle still at (290, 165), the
    // crop now begins at (290 - 0) / 1000 = 0.29 and (165 - 20) / 500 = 0.29.
    EXPECT_EQ(e.editor.imageOffset(), QPointF(0, 20));
    EXPECT_EQ(e.editor.cropRect(), QRectF(290, 165, 500, 250)) << "the rectangle stays";
    const CropParams& p = e.emitted.at(0).crop;
    EXPECT_NEAR(p.x, 0.29, 1e-12);
    EXPECT_NEAR(p.y, 0.29, 1e-12);
    // Seeded with what it emitted, it re-fits: the rectangle stands moved the other way.
    e.editor.setSettings(e.emitted[0]);
    EXPECT_EQ(e.editor.imageOffset(), QPointF(40, 40));
    EXPECT_EQ(e.editor.cropRect(), QRectF(330, 185, 500, 250));
}

// Clockwise from above the centre to its right: a quarter turn, which lowers the rotation. The
// moves warp a reduced copy; the release warps the full source, so the emitted rectangle is the
// one the full-size rotated image gives.
TEST(CropEditor, AQuarterTurnClockwiseLowersTheRotationByNinety) {
    const cv::Mat source = picture();
    Editor e(source);
    const QPointF c(540, 290);
    std::vector<QPointF> path;
    for (int step = 0; step <= 6; ++step) {
        // Widget y grows downwards, so -90 degrees is straight above the centre. The seven points
        // lie 15 degrees apart and lead from (540, 30) to (800, 290).
        const double a = -std::numbers::pi / 2 + step * (std::numbers::pi / 2) / 6;
        path.push_back(c + QPointF(std::round(260 * std::cos(a)), std::round(260 * std::sin(a))));
    }
    // Sent singly instead of through drag(), because the reduced copy can be seen only between the
    // last move and the release.
    e.send(QEvent::MouseButtonPress, path.front(), Qt::LeftButton);
    for (std::size_t i = 1; i < path.size(); ++i) e.send(QEvent::MouseMove, path[i], Qt::LeftButton);
    // At a quarter turn the full source would be about 2000 pixels high, so a height below 1500
    // shows that it was not used.
    EXPECT_LT(e.editor.transformedPixels().height, 1500) << "a move warps a reduced copy";
    e.send(QEvent::MouseButtonRelease, path.back(), Qt::NoButton);
    ASSERT_EQ(e.emitted.size(), 1u);
    const CropSettings& s = e.emitted[0];
    EXPECT_NEAR(s.rotation, -90.0, 0.5);

    CropSettings whole = s;
    // The default crop keeps the whole turned frame, whose size the emitted fractions refer to.
    whole.crop = CropParams{};
    const cv::Mat rotated = applyAllTransforms(source, whole, false);
    EXPECT_EQ(e.editor.transformedPixels(), rotated.size()) << "the release warps the full source";
    const double scale = std::min(1000.0 / rotated.cols, 500.0 / rotated.rows);
    const QPointF offset(40 + (1000 - rotated.cols * scale) / 2, 40 + (500 - rotated.rows * scale) / 2);
    const QRectF r = e.editor.cropRect();
    EXPECT_EQ(r, QRectF(290, 165, 500, 250)) << "the rectangle stays on the screen";
    // The turned picture is about 1000 x 2000, fitted at 0.25 and shown from x 415 to 665. The
    // rectangle starts left of it at 290, so x is clamped to 0, while y is (165 - 40) / 0.25 /
    // 2000 = 0.25.
    EXPECT_NEAR(s.crop.x, std::clamp((r.left() - offset.x()) / scale / rotated.cols, 0.0, 1.0), 1e-9);
    EXPECT_NEAR(s.crop.y, std::clamp((r.top() - offset.y()) / scale / rotated.rows, 0.0, 1.0), 1e-9);
}

// The shade outside the rectangle, its 2-pixel border, the grid of thirds and the handles, on
// the screen; the picture is kept in the test output.
TEST(CropEditor, PaintsShadeBorderGridAndHandles) {
    cv::Mat grey(1000, 2000, CV_8UC3, cv::Scalar(200, 200, 200));
    Editor e(grey);
    QTest::qWait(50);
    // Read back from the screen, so the test sees what was really displayed; the wait above gives
    // the painting time to arrive there.
    const QImage shot = e.editor.screen()->grabWindow(e.editor.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    shot.save(QString::fromStdString((outputDir("ui_crop_editor_test") / "crop_mode.png").string()));
    auto grey_at = [&](int x, int y) { return qRed(shot.pixel(x, y)); };
    EXPECT_EQ(grey_at(10, 10), 0) << "outside the image: black";
    EXPECT_NEAR(grey_at(100, 100), 100, 2) << "image outside the rectangle: shaded at alpha 128";
    EXPECT_EQ(grey_at(400, 220), 200) << "inside the rectangle: the image";
    EXPECT_EQ(grey_at(540, 165), 255) << "the border on the top edge";
    EXPECT_EQ(grey_at(540, 164), 255) << "2 pixels wide";
    auto brightest = [&](QRect area) {
        int best = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) best = std::max(best, grey_at(x, y));
        return best;
    };
    // The thirds fall at x = 290 + 166.7 = 456.7 and y = 165 + 83.3 = 248.3. A 13-pixel strip
    // across each finds the line without fixing its exact pixel. White at alpha 200 over grey 200
    // gives about 243, between the two limits.
    EXPECT_GE(brightest(QRect(450, 200, 13, 1)), 225) << "a grid line at a third of the width";
    EXPECT_GE(brightest(QRect(400, 242, 1, 13)), 225) << "a grid line at a third of the height";
    EXPECT_LT(brightest(QRect(400, 242, 1, 13)), 255) << "drawn at alpha 200";
    EXPECT_EQ(grey_at(305, 166), 255) << "the top-left corner handle, below the border";
    EXPECT_EQ(grey_at(291, 180), 255);
    // The border covers columns 789 and 790, so column 788 shows the handle alone; 40 pixels
    // higher the same column shows plain picture.
    EXPECT_GE(grey_at(788, 290), 220) << "the right edge handle, inside the border";
    EXPECT_EQ(grey_at(788, 250), 200) << "no handle away from the middle";
}

// A 16-bit source is shown at 8 bits: its view matches its 8-bit twin's.
TEST(CropEditor, ShowsASixteenBitTiffAsItsJpegTwin) {
    const auto folder = makeTempDir("crop-editor");
    const std::string jpeg = (folder / "picture.jpg").string(), tiff = (folder / "picture.tif").string();
    ASSERT_TRUE(cv::imwrite(jpeg, picture(), {cv::IMWRITE_JPEG_QUALITY, 95}));
    cv::Mat decoded = loadImage8BGR(jpeg, false);
    cv::Mat twin;
    // The twin is made from the decoded JPEG, so compression losses are in both files and only the
    // depth differs. The factor 257 maps 0..255 exactly onto 0..65535.
    decoded.convertTo(twin, CV_16U, 257.0);
    ASSERT_TRUE(cv::imwrite(tiff, twin));
    const cv::Mat wide = loadImage16(tiff);
    ASSERT_EQ(wide.type(), CV_16UC3);

    Editor eight(decoded), sixteen(wide);
    const QImage a = eight.editor.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage b = sixteen.editor.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(a.size(), b.size());
    int worst = 0;
    for (int y = 0; y < a.height(); y += 3)
        for (int x = 0; x < a.width(); x += 3)
            for (int shift : {0, 8, 16})
                worst = std::max(worst, std::abs(int((a.pixel(x, y) >> shift) & 0xff) - int((b.pixel(x, y) >> shift) & 0xff)));
    EXPECT_LE(worst, 2);
    // Two blank views would also match each other, so two places inside the rectangle must differ.
    EXPECT_NE(a.pixel(400, 220), a.pixel(700, 350)) << "the compared views show the picture";
}
