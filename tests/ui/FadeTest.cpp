// Opacity fades: clamping, the reused opacity effect, the warnings, and a run that ends with the
// effect at its end value and the group gone.
#include "ui/widgets/Fade.h"

#include "UiTestSupport.h"
#include "support/ConsoleCapture.h"

#include <QGraphicsBlurEffect>
#include <QGraphicsOpacityEffect>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QTest>

#include <gtest/gtest.h>

using namespace lumivant;

// The application is created first because Qt allows no widget without one. The parent must end up
// without children, so a refused fade leaves no group or animation behind.
TEST(Fade, NullWidgetChangesNothingAndWarns) {
    test::styledApplication();
    QObject parent;
    const test::ConsoleCapture console;
    fade(nullptr, 250, &parent, 1.0f, 0.4f);
    EXPECT_TRUE(console.has("fade: widget is nullptr."));
    EXPECT_EQ(createFadeAnimation(nullptr, 250, &parent, 1.0f, 0.4f), nullptr);
    EXPECT_TRUE(console.has("createFadeAnimation: widget is nullptr."));
    EXPECT_TRUE(parent.children().isEmpty());
}

TEST(Fade, AnimationIsClampedNotStartedAndOwnedByTheParent) {
    test::styledApplication();
    // One row holds the arguments and the values expected after clamping. Opacities are limited to
    // 0 to 1, so -3 becomes 0 and 7 becomes 1, and a duration of -5 becomes 0 with a warning.
    struct Case {
        int duration;
        float start, end;
        int wantDuration;
        double wantStart, wantEnd;
        bool negativeWarning;
    };
    const Case cases[] = {
        {250, 1.0f, 0.4f, 250, 1.0, 0.4, false},
        {250, 1.5f, -0.2f, 250, 1.0, 0.0, false},
        {100, -3.0f, 7.0f, 100, 0.0, 1.0, false},
        {-5, 0.4f, 1.0f, 0, 0.4, 1.0, true},
    };
    for (const Case& c : cases) {
        QWidget widget;
        QObject parent;
        const test::ConsoleCapture console;
        QPropertyAnimation* animation = createFadeAnimation(&widget, c.duration, &parent, c.start, c.end);
        ASSERT_NE(animation, nullptr);
        EXPECT_EQ(animation->parent(), &parent);
        EXPECT_EQ(animation->state(), QAbstractAnimation::Stopped);
        EXPECT_EQ(animation->duration(), c.wantDuration);
        // The arguments are floats while the animation holds doubles: 0.4f widened to double is
        // about 0.400000006, so an exact comparison with 0.4 would fail.
        EXPECT_NEAR(animation->startValue().toDouble(), c.wantStart, 1e-6) << c.start;
        EXPECT_NEAR(animation->endValue().toDouble(), c.wantEnd, 1e-6) << c.end;
        EXPECT_EQ(animation->easingCurve().type(), QEasingCurve::OutBack);
        EXPECT_EQ(animation->propertyName(), QByteArray("opacity"));
        EXPECT_EQ(animation->targetObject(), widget.graphicsEffect());
        // Compared with the flag in both directions, so the rows with a valid duration also prove
        // that there is no warning.
        EXPECT_EQ(console.has("createFadeAnimation: duration is negative, setting to 0."),
                  c.negativeWarning);
    }
}

TEST(Fade, TheOpacityEffectIsCreatedOnceAndReused) {
    test::styledApplication();
    QWidget widget;
    // A widget holds one graphics effect at a time, and setting another deletes the old one. The
    // blur therefore has to give way to the opacity effect.
    widget.setGraphicsEffect(new QGraphicsBlurEffect);
    QObject parent;
    createFadeAnimation(&widget, 250, &parent, 1.0f, 0.4f);
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget.graphicsEffect());
    ASSERT_NE(effect, nullptr) << "another effect is replaced";
    EXPECT_EQ(effect->parent(), &widget);
    // Qt creates an opacity effect at 0.7, so 1.0 shows that the start value was set when the
    // effect was made.
    EXPECT_DOUBLE_EQ(effect->opacity(), 1.0);

    // 0.7 differs from both ends of the second fade, so any write to the reused effect would show.
    effect->setOpacity(0.7);
    QPropertyAnimation* second = createFadeAnimation(&widget, 250, &parent, 0.4f, 1.0f);
    EXPECT_EQ(widget.graphicsEffect(), effect);
    EXPECT_DOUBLE_EQ(effect->opacity(), 0.7) << "kept as it is";
    EXPECT_EQ(second->targetObject(), effect);
    EXPECT_NEAR(second->startValue().toDouble(), 0.4, 1e-6) << "the given start, not the effect's opacity";
}

// The fade is watched only through the parent object, since fade() returns nothing. The group it
// starts is a child of that parent.
TEST(Fade, RunsToTheEndValueAndTheGroupDeletesItself) {
    test::styledApplication();
    QWidget widget;
    widget.show();
    QObject parent;
    fade(&widget, 60, &parent, 1.0f, 0.4f);
    auto groups = parent.findChildren<QParallelAnimationGroup*>();
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups.front()->state(), QAbstractAnimation::Running);
    // The wait processes events, which both the running animation and its deletion need. The
    // search covers the group as well as the animation inside it, so an empty result means that
    // both are gone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return parent.findChildren<QAbstractAnimation*>().isEmpty(); }, 5000))
        << "the finished group and its animation are deleted";
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget.graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_NEAR(effect->opacity(), 0.4, 1e-6) << "the effect stays at the end opacity";

    // A second fade of the same widget runs on the same effect.
    fade(&widget, 0, &parent, 0.4f, 1.0f);
    // A duration of 0 still ends with a deletion, so the test waits again before it reads the
    // effect.
    ASSERT_TRUE(QTest::qWaitFor([&] { return parent.findChildren<QAbstractAnimation*>().isEmpty(); }, 5000));
    EXPECT_EQ(widget.graphicsEffect(), effect);
    EXPECT_NEAR(effect->opacity(), 1.0, 1e-6);
}
