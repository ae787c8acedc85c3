// The rating stars driven as a user would: hover moves through QApplication::sendEvent (a
// button-less QTest::mouseMove delivers nothing in Qt 6.4), presses and double clicks through
// QTest. Each star's colour is read from the widget drawn over black: the brightest pixel of its
// cell is the star's own colour.
#include "ui/widgets/ThumbnailRatingWidget.h"

#include "ControlsTestSupport.h"

#include <QElapsedTimer>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <vector>

using namespace lumivant;

namespace {

const QColor white(255, 255, 255), darkGrey(128, 128, 128), lightGrey(192, 192, 192);

// The browser cell's stars (10 px, 2 px apart) or the preview's (20 px, 5 px apart), alone in a
// window in front.
struct Stars : test::WithControlsApplication {
    explicit Stars(int size = 10, int spacing = 2, int width = 0) : size(size), spacing(spacing) {
        test::controlsApplication();
        stars = new ThumbnailRatingWidget(size, spacing, white, darkGrey, lightGrey, &window);
        stars->resize(width > 0 ? width : stars->sizeHint().width(), size);
        window.resize(stars->size());
        EXPECT_TRUE(test::showInFront(window));
    }
    // The middle of star n (1 to 5; above 5 right of the stars).
    QPoint star(int n) const { return {(n - 1) * (size + spacing) + size / 2, size / 2}; }
    void hover(QPoint at) {
        QEnterEvent enter(at, at, stars->mapToGlobal(at));
        QApplication::sendEvent(stars, &enter);
        QMouseEvent move(QEvent::MouseMove, at, stars->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(stars, &move);
    }
    void leave() {
        QEvent leaving(QEvent::Leave);
        QApplication::sendEvent(stars, &leaving);
    }
    // The colour each of the five stars is drawn in.
    std::vector<QColor> colours() const {
        QImage image(stars->size(), QImage::Format_RGB32);
        image.fill(Qt::black);
        stars->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        std::vector<QColor> out;
        for (int i = 0; i < 5; ++i) {
            QColor brightest(Qt::black);
            // Inside the cell, clear of the neighbours' glyph edges.
            for (int x = i * (size + spacing) + 1; x < i * (size + spacing) + size - 1; ++x)
                for (int y = 0; y < image.height(); ++y) {
                    const QColor c(image.pixel(x, y));
                    if (c.red() + c.green() + c.blue() > brightest.red() + brightest.green() + brightest.blue())
                        brightest = c;
                }
            out.push_back(brightest);
        }
        return out;
    }
    int size, spacing;
    QWidget window;
    ThumbnailRatingWidget* stars;
};

std::vector<QColor> filledUpTo(int n, const QColor& blinkAt = QColor(), int blinkStar = 0) {
    std::vector<QColor> out;
    for (int i = 1; i <= 5; ++i)
        out.push_back(i == blinkStar ? blinkAt : i <= n ? white : darkGrey);
    return out;
}

} // namespace

TEST(ThumbnailRatingWidget, SizesFollowStarSizeAndSpacing) {
    struct Case {
        int size, spacing;
        QSize expected;
    };
    const Case cases[] = {{10, 2, {58, 10}}, {20, 5, {120, 20}}, {30, 5, {170, 30}}};
    for (const Case& c : cases) {
        test::controlsApplication();
        ThumbnailRatingWidget stars(c.size, c.spacing);
        EXPECT_EQ(stars.minimumSize(), c.expected);
        EXPECT_EQ(stars.sizeHint(), c.expected);
        EXPECT_TRUE(stars.hasMouseTracking());
        EXPECT_EQ(stars.rating(), 0);
    }
}

TEST(ThumbnailRatingWidget, APressSetsTheStarAndItBlinksFor200Ms) {
    Stars s;
    QSignalSpy changed(s.stars, &ThumbnailRatingWidget::ratingChanged);
    s.hover(s.star(3));
    QElapsedTimer clock;
    clock.start();
    QTest::mousePress(s.stars, Qt::LeftButton, {}, s.star(3));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 3);
    EXPECT_EQ(s.stars->rating(), 3);
    EXPECT_EQ(s.colours(), filledUpTo(3, lightGrey, 3));
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.colours() == filledUpTo(3); }, 5000));
    // 200 ms, less the 5 % a coarse Qt timer may fire early and a few ms for Qt arming it from the
    // event loop's last time stamp, which can precede this clock's start.
    EXPECT_GE(clock.elapsed(), 185);
    QTest::mouseRelease(s.stars, Qt::LeftButton, {}, s.star(3));
    EXPECT_EQ(changed.count(), 1) << "the release adds nothing";
}

TEST(ThumbnailRatingWidget, PressesSetClearOrKeepTheRatingAndAlwaysReport) {
    struct Case {
        const char* name;
        int rating;
        int width; // 0: the stars' own width
        int star;  // pressed
        int expected;
    };
    const Case cases[] = {
        {"an unrated image, star 3", 0, 0, 3, 3},
        {"the star of the rating clears it", 3, 0, 3, 0},
        {"a lower star", 4, 0, 2, 2},
        {"a higher star", 2, 0, 5, 5},
        {"right of the fifth star of a wider widget", 2, 100, 7, 2},
        {"right of the fifth star, unrated", 0, 100, 8, 0},
    };
    for (const Case& c : cases) {
        Stars s(10, 2, c.width);
        s.stars->setRating(c.rating);
        QSignalSpy changed(s.stars, &ThumbnailRatingWidget::ratingChanged);
        s.hover(s.star(c.star));
        QTest::mouseClick(s.stars, Qt::LeftButton, {}, s.star(c.star));
        EXPECT_EQ(s.stars->rating(), c.expected) << c.name;
        ASSERT_EQ(changed.count(), 1) << c.name;
        EXPECT_EQ(changed.at(0).at(0).toInt(), c.expected) << c.name;
    }
}

TEST(ThumbnailRatingWidget, APressCountsWhereItLandsWithoutAMoveBefore) {
    // As after the grid scrolled under a resting mouse: the last move was over another star.
    Stars s;
    s.hover(s.star(1));
    QSignalSpy changed(s.stars, &ThumbnailRatingWidget::ratingChanged);
    QTest::mouseClick(s.stars, Qt::LeftButton, {}, s.star(4));
    EXPECT_EQ(s.stars->rating(), 4);
    EXPECT_EQ(changed.count(), 1);
}

TEST(ThumbnailRatingWidget, ADoubleClickActsAsOneClick) {
    Stars s;
    QSignalSpy changed(s.stars, &ThumbnailRatingWidget::ratingChanged);
    s.hover(s.star(2));
    QTest::mousePress(s.stars, Qt::LeftButton, {}, s.star(2));
    QTest::mouseRelease(s.stars, Qt::LeftButton, {}, s.star(2));
    QTest::mouseDClick(s.stars, Qt::LeftButton, {}, s.star(2));
    QTest::mouseRelease(s.stars, Qt::LeftButton, {}, s.star(2));
    EXPECT_EQ(s.stars->rating(), 2);
    EXPECT_EQ(changed.count(), 1);
}

TEST(ThumbnailRatingWidget, HoverFillsUpToTheStarUnderTheMouseNeverBelowTheRating) {
    struct Case {
        int rating;
        int hovered;
        int filledWhileOver;
        int filledAfterLeaving;
    };
    const Case cases[] = {{4, 2, 4, 4}, {2, 4, 4, 2}, {0, 5, 5, 0}, {3, 0, 3, 3}};
    for (const Case& c : cases) {
        Stars s;
        s.stars->setRating(c.rating);
        if (c.hovered > 0) s.hover(s.star(c.hovered));
        EXPECT_EQ(s.stars->hoverCount(), c.hovered);
        EXPECT_EQ(s.colours(), filledUpTo(c.filledWhileOver)) << c.rating << " over " << c.hovered;
        s.leave();
        EXPECT_EQ(s.stars->hoverCount(), 0);
        EXPECT_EQ(s.colours(), filledUpTo(c.filledAfterLeaving)) << c.rating << " left " << c.hovered;
        // Moves after leaving (no enter since) preview nothing.
        QMouseEvent move(QEvent::MouseMove, s.star(5), s.stars->mapToGlobal(s.star(5)), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(s.stars, &move);
        EXPECT_EQ(s.stars->hoverCount(), 0);
    }
}

TEST(ThumbnailRatingWidget, SetRatingTakesZeroToFiveAndRepaintsOnlyOnAChange) {
    Stars s;
    QSignalSpy changed(s.stars, &ThumbnailRatingWidget::ratingChanged);
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) ++paints;
            return false;
        }
    } counter;
    s.stars->installEventFilter(&counter);
    QApplication::processEvents();
    const int settled = counter.paints;

    s.stars->setRating(3);
    QApplication::processEvents();
    EXPECT_EQ(s.stars->rating(), 3);
    EXPECT_EQ(counter.paints, settled + 1);
    for (int refused : {6, -1, 3}) {
        s.stars->setRating(refused);
        QApplication::processEvents();
        EXPECT_EQ(s.stars->rating(), 3) << refused;
        EXPECT_EQ(counter.paints, settled + 1) << refused;
    }
    s.stars->setRating(0);
    EXPECT_EQ(s.stars->rating(), 0);
    EXPECT_EQ(changed.count(), 0) << "setRating reports nothing";
}
