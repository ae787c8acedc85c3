// The slider and the slider with numeric field, styled by the application's sheet and driven with
// QTest: where the five parts stand for a value, what presses, drags, releases and double presses
// report, the labels' pressed state, the typed value and the events left to the parent.
#include "session/GestureStep.h"
#include "ui/widgets/IconButton.h"
#include "ui/widgets/Slider.h"
#include "ui/widgets/SliderTextInput.h"
#include "ui/widgets/TextEdit.h"

#include "ControlsTestSupport.h"

#include <QDoubleValidator>
#include <QElapsedTimer>
#include <QLabel>
#include <QSignalSpy>
#include <QSpontaneKeyEvent>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace lumivant;

namespace {

// The slider with numeric field in a window, 210 px wide: the track runs from x 5 to x 205, so
// the value v of a 0..100 range sits at x 5 + 2v.
struct Row : test::WithControlsApplication {
    // A QWidget may only be created once a QApplication exists, and the member window is built
    // before this body runs. The application therefore has to come from the base class, which is
    // constructed before the members.
    Row() {
        test::controlsApplication();
        // setParent hands the input to window, which deletes it when the Row is destroyed; the raw
        // pointer must not be deleted separately.
        input = new SliderTextInput(QStringLiteral("Strength"));
        input->setParent(&window);
        input->setGeometry(0, 0, 210, 40);
        window.resize(210, 40);
        // The window has to be shown for layout and style to take effect, since the tests below
        // read geometry, visibility and rendered colours.
        EXPECT_TRUE(test::showInFront(window));
    }
    Slider& slider() const { return *input->slider(); }
    QWidget window;
    SliderTextInput* input;
};

// Holds for a 0..100 range only. The value may lie outside it to aim beside the track: -2.5 gives
// x 0 and 102 gives x 209, both still inside the 210 px slider but off the track, while 110 gives
// x 225, beyond the slider itself.
int xOf(float value) { return 5 + static_cast<int>(2 * value); }

// y 5 is the middle of the slider's fixed height of 10 px.
QPoint at(float value) { return {xOf(value), 5}; }

using Emissions = std::vector<std::pair<bool, bool>>;

// Each recorded signal becomes one pair in order of emission: whether the value changed, then
// whether the report is one to save.
Emissions emissions(const QSignalSpy& spy) {
    Emissions out;
    for (const QList<QVariant>& args : spy)
        out.emplace_back(args.at(0).toBool(), args.at(1).toBool());
    return out;
}

// The parts in creation (drawing) order.
std::vector<QWidget*> parts(const Slider& slider) {
    // Direct children only, so widgets nested inside a part do not shift the indices. Qt lists
    // children in the order they were added, which the tests rely on when they use 0 to 4 for the
    // parts.
    const QList<QWidget*> children = slider.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    return {children.begin(), children.end()};
}

// Renders the whole widget anew for each call, so a colour read after a state change reflects the
// new state.
QColor pixel(QWidget& widget, int x, int y) { return QColor(test::rendered(widget).pixel(x, y)); }

} // namespace

TEST(Slider, FivePartsInDrawingOrderTenPixelsHigh) {
    test::controlsApplication();
    Slider slider;
    const std::vector<QWidget*> children = parts(slider);
    // The lines below index up to 4, so a wrong count has to stop the test here.
    ASSERT_EQ(children.size(), 5u);
    const char* properties[] = {"sliderRangeLine", "sliderDefaultMarker", "sliderVzOffsetLine", "sliderVzMarker"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(children[i]->property(properties[i]), QVariant(true)) << properties[i];
        // The same meta object means the four parts are plain QWidgets and not a class with its
        // own; the dynamic property checked above is what tells them apart, as a style sheet
        // selector can.
        EXPECT_EQ(children[i]->metaObject(), &QWidget::staticMetaObject) << properties[i];
    }
    auto* knob = qobject_cast<IconWidget*>(children[4]);
    ASSERT_NE(knob, nullptr);
    EXPECT_EQ(knob->property("iconId"), QVariant(QStringLiteral("SliderMarker")));
    EXPECT_EQ(knob->property("iconButton22"), QVariant(true));
    EXPECT_EQ(children[1]->size(), QSize(2, 8));
    EXPECT_EQ(children[3]->size(), QSize(4, 4));
    EXPECT_EQ(slider.minimumHeight(), 10);
    EXPECT_EQ(slider.maximumHeight(), 10);
    // A slider that has never been set up already holds 50.
    EXPECT_EQ(slider.value(), 50.0f);
}

// Expected positions are written out in pixels instead of being computed with xOf, so an error in
// the mapping cannot cancel itself out.
TEST(Slider, PartsStandWhereTheValuesSay) {
    struct Case {
        float minimum, maximum, defaultValue, zeroValue, value;
        QRect zeroLine;       // between the zero point and the knob
        QPoint zeroMarker;    // centred on the zero point
        QPoint knob;          // centred on the value
        bool defaultShown;    // only apart from the zero point
        QPoint defaultMarker; // centred on the default
    };
    // First case: value 20 sits at x 5 + 40 = 45, so the zero line covers 5 to 45 and the 22 px
    // knob starts at 45 - 11 = 34, y 5 - 11 = -6. The 4 px zero marker starts at 5 - 2 = 3 and the
    // 2 px default marker at 105 - 1 = 104. In the second, -40 in -100..100 is 60/200 of the
    // track, x 65, left of the zero point at 105, so the line runs from 65 to 105. 150 and -5 are
    // clamped to the ends.
    const Case cases[] = {
        {0, 100, 50, 0, 20, QRect(5, 4, 40, 2), QPoint(3, 3), QPoint(34, -6), true, QPoint(104, 1)},
        {-100, 100, 0, 0, -40, QRect(65, 4, 40, 2), QPoint(103, 3), QPoint(54, -6), false, QPoint(104, 1)},
        {0, 100, 50, 0, 150, QRect(5, 4, 200, 2), QPoint(3, 3), QPoint(194, -6), true, QPoint(104, 1)},
        {0, 100, 50, 0, -5, QRect(5, 4, 0, 2), QPoint(3, 3), QPoint(-6, -6), true, QPoint(104, 1)},
        {0, 1, 0.25f, 0.5f, 1, QRect(105, 4, 100, 2), QPoint(103, 3), QPoint(194, -6), true, QPoint(54, 1)},
    };
    for (const Case& c : cases) {
        Row row;
        row.input->setup(c.minimum, c.maximum, c.defaultValue, c.zeroValue);
        row.input->setValue(c.value);
        const std::vector<QWidget*> p = parts(row.slider());
        EXPECT_EQ(row.slider().width(), 210);
        // The range line does not depend on the value: it spans the whole track in each case.
        EXPECT_EQ(p[0]->geometry(), QRect(5, 4, 200, 2)) << c.value;
        EXPECT_EQ(p[2]->geometry(), c.zeroLine) << c.value;
        EXPECT_EQ(p[3]->pos(), c.zeroMarker) << c.value;
        EXPECT_EQ(p[4]->size(), QSize(22, 22)) << "the knob's size comes from the sheet";
        EXPECT_EQ(p[4]->pos(), c.knob) << c.value;
        // isVisibleTo asks whether the part itself is hidden within the slider. The marker hides
        // when default and zero point coincide, as in the second case, yet its position is still
        // kept up to date.
        EXPECT_EQ(p[1]->isVisibleTo(&row.slider()), c.defaultShown) << c.value;
        EXPECT_EQ(p[1]->pos(), c.defaultMarker) << c.value;
    }

    Row row;
    row.input->setup(0, 100, 50, 0);
    row.input->setValue(20);
    EXPECT_EQ(row.input->valueLabel()->text(), QStringLiteral("20.00"));
    // Drawn by the sheet: the zero line left of the knob, the range line right of it.
    EXPECT_EQ(pixel(row.slider(), 15, 4), QColor(0, 143, 193));
    // Both sample points keep clear of the knob, which covers x 34 to 55 at value 20: x 15 lies on
    // the zero line, x 150 on the bare range line.
    EXPECT_EQ(pixel(row.slider(), 150, 4), QColor(30, 30, 30));
    // Disabling reaches the slider alone; caption and value labels stay enabled and readable while
    // the two lines change to their disabled greys.
    row.input->setControlsEnabled(false);
    EXPECT_FALSE(row.slider().isEnabled());
    EXPECT_TRUE(row.input->captionLabel()->isEnabled());
    EXPECT_TRUE(row.input->valueLabel()->isEnabled());
    EXPECT_EQ(pixel(row.slider(), 15, 4), QColor(75, 75, 75));
    EXPECT_EQ(pixel(row.slider(), 150, 4), QColor(43, 43, 43));
}

TEST(Slider, SetValueClampsAndEmitsNothing) {
    Row row;
    row.input->setup(0, 100, 50, 0);
    // The spies are attached after setup(), so whatever setup() may emit is not counted.
    QSignalSpy moved(&row.slider(), &Slider::sliderMoved);
    QSignalSpy released(&row.slider(), &Slider::sliderReleased);
    QSignalSpy changed(&row.slider(), &Slider::valueChanged);
    QSignalSpy action(row.input, &SliderTextInput::valueAction);
    row.slider().setValue(150);
    EXPECT_EQ(row.slider().value(), 100.0f);
    // The clamped value also moves the knob: 100 is at x 205, less half the knob's 22 px.
    EXPECT_EQ(parts(row.slider())[4]->x(), 205 - 11);
    row.input->setValue(-3);
    EXPECT_EQ(row.input->value(), 0.0f);
    EXPECT_EQ(row.input->valueLabel()->text(), QStringLiteral("0.00"));
    // Setting a value from code must stay silent on all four signals. Otherwise showing a stored
    // value would look like a user's edit.
    EXPECT_EQ(moved.count() + released.count() + changed.count() + action.count(), 0);
}

TEST(SliderTextInput, TwoRowsAHiddenFieldAndSetupLeavesTheTexts) {
    test::controlsApplication();
    // The recorder has to exist before the Row, because Qt reports a string-based connection that
    // does not resolve as a runtime message while the widget is being built, not as a compile
    // error.
    test::MessageRecorder messages;
    Row row;
    EXPECT_TRUE(messages.all().empty()) << "every signature connection and the command binding resolve: "
                                        << (messages.all().empty() ? "" : messages.all().front().second);
    SliderTextInput& input = *row.input;
    EXPECT_EQ(input.parent(), &row.window);
    EXPECT_EQ(input.captionLabel()->text(), QStringLiteral("Strength"));
    EXPECT_EQ(input.valueLabel()->text(), QStringLiteral("0.00"));
    EXPECT_EQ(input.valueLabel()->alignment(), Qt::AlignRight);
    EXPECT_TRUE(input.valueLabel()->isVisible());
    EXPECT_FALSE(input.numericField()->isVisibleTo(&input));
    EXPECT_EQ(input.numericField()->width(), 55);
    EXPECT_EQ(input.numericField()->alignment(), Qt::AlignRight);
    // Before setup() the label's text is not derived from the value: it shows 0.00 while the
    // slider holds 50.
    EXPECT_EQ(input.value(), 50.0f);
    EXPECT_LT(input.captionLabel()->y(), input.slider()->y());
    EXPECT_EQ(input.captionLabel()->y(), input.valueLabel()->y());

    // setup() also resets the value to the default and rewrites the label, so a caller that wants
    // another value has to set it afterwards.
    input.setup(-1, 1, 0, 0);
    EXPECT_EQ(input.valueLabel()->text(), QStringLiteral("0.00"));
    EXPECT_EQ(input.value(), 0.0f) << "the default";
    const auto* validator = qobject_cast<const QDoubleValidator*>(input.numericField()->validator());
    ASSERT_NE(validator, nullptr);
    EXPECT_EQ(validator->bottom(), -1.0);
    EXPECT_EQ(validator->top(), 1.0);
    EXPECT_EQ(validator->notation(), QDoubleValidator::StandardNotation);
    // The C locale fixes the decimal point to a dot whatever the system's language is.
    EXPECT_EQ(validator->locale(), QLocale::c());
    input.setup(0, 200, 100, 0);
    const auto* second = qobject_cast<const QDoubleValidator*>(input.numericField()->validator());
    ASSERT_NE(second, nullptr);
    // Each setup() installs a new validator for its range. The first pointer is only compared
    // here, not read, since it need not stay valid after the second setup().
    EXPECT_NE(second, validator);
    EXPECT_EQ(second->top(), 200.0);
}

namespace {

// One step of a scripted gesture on a 0..100 row whose default is 50.
struct Step {
    // SetValue acts through the input as code would; the mouse kinds go to the slider as events;
    // WaitMs lets time pass so that the next press is not taken as a quick second one.
    enum Kind { SetValue, Press, Move, Release, DoubleClick, WaitMs } kind;
    float value; // a value, or milliseconds
};

struct Script {
    const char* name;
    std::vector<Step> steps;
    Emissions expected;
    float finalValue;
};

// Steps run on the Row as it stands and leave it in that state, so a gesture may be split over
// several calls, with checks between a press and its release.
void run(Row& row, const std::vector<Step>& steps) {
    for (const Step& s : steps) {
        switch (s.kind) {
        case Step::SetValue:
            row.input->setValue(s.value);
            break;
        case Step::Press:
            QTest::mousePress(&row.slider(), Qt::LeftButton, {}, at(s.value));
            break;
        case Step::Move:
            QTest::mouseMove(&row.slider(), at(s.value));
            break;
        case Step::Release:
            QTest::mouseRelease(&row.slider(), Qt::LeftButton, {}, at(s.value));
            break;
        case Step::DoubleClick:
            QTest::mouseDClick(&row.slider(), Qt::LeftButton, {}, at(s.value));
            break;
        case Step::WaitMs:
            QTest::qWait(static_cast<int>(s.value));
            break;
        }
    }
}

} // namespace

// A press or move reports a step when the value differs from the current one. The release adds a
// saved report when the value differs from the one before the press.
TEST(SliderTextInput, GesturesReportEachNewValueAndEndWithOneSavedReport) {
    using S = Step;
    constexpr std::pair<bool, bool> step{true, false}, saved{true, true};
    // Dragging from 20 to 40 and back to 20 gives two steps but no saved report, since the release
    // ends where the gesture began. A press at 60 when 60 is already set gives nothing at all. The
    // double click reports the default 50 as saved without a step, and its release adds nothing.
    // The 350 and 400 ms waits exceed the 300 ms within which a second press would return to the
    // default.
    const Script scripts[] = {
        {"a click to a new value", {{S::SetValue, 20}, {S::Press, 60}, {S::Release, 60}}, {step, saved}, 60},
        {"a click on the current value", {{S::SetValue, 60}, {S::Press, 60}, {S::Release, 60}}, {}, 60},
        {"a press and a drag to two more values",
         {{S::SetValue, 20}, {S::Press, 30}, {S::Move, 40}, {S::Move, 45}, {S::Release, 45}},
         {step, step, step, saved},
         45},
        {"drag steps onto the same value report once",
         {{S::SetValue, 20}, {S::Press, 30}, {S::Move, 30}, {S::Move, 30}, {S::Release, 30}},
         {step, saved},
         30},
        {"a drag back to where it started",
         {{S::SetValue, 20}, {S::Press, 40}, {S::Move, 20}, {S::Release, 20}},
         {step, step},
         20},
        {"a press left of the track", {{S::SetValue, 20}, {S::Press, -2.5f}, {S::Release, -2.5f}}, {step, saved}, 0},
        {"a press right of the track", {{S::SetValue, 20}, {S::Press, 102}, {S::Release, 102}}, {step, saved}, 100},
        {"a drag beyond the track's end",
         {{S::SetValue, 20}, {S::Press, 90}, {S::Move, 110}, {S::Release, 110}},
         {step, step, saved},
         100},
        {"a value set after a report is what the next press is compared with",
         {{S::SetValue, 20}, {S::Press, 30}, {S::Release, 30}, {S::WaitMs, 350}, {S::SetValue, 50}, {S::Press, 30},
          {S::Release, 30}},
         {step, saved, step, saved},
         30},
        {"a value set equal to the next press's",
         {{S::SetValue, 20}, {S::Press, 30}, {S::Release, 30}, {S::WaitMs, 350}, {S::SetValue, 70}, {S::Press, 70},
          {S::Release, 70}},
         {step, saved},
         70},
        {"the first press of a fresh slider moves the knob", {{S::Press, 30}, {S::Release, 30}}, {step, saved}, 30},
        {"a double click returns to the default",
         {{S::SetValue, 20}, {S::Press, 30}, {S::Release, 30}, {S::DoubleClick, 30}, {S::Release, 30}},
         {step, saved, saved},
         50},
        {"presses 400 ms apart both move",
         {{S::SetValue, 20}, {S::Press, 30}, {S::Release, 30}, {S::WaitMs, 400}, {S::Press, 70}, {S::Release, 70}},
         {step, saved, step, saved},
         70},
    };
    for (const Script& script : scripts) {
        // A fresh Row for each script, so neither the value nor the time of the last press carries
        // over from the previous one.
        Row row;
        row.input->setup(0, 100, 50, 0);
        QSignalSpy action(row.input, &SliderTextInput::valueAction);
        // A step is reported inside a GestureStep (its State is one of a stream), a saved report outside.
        Emissions marked;
        // Puts "not inside a gesture step" in the place of the saved flag, so both recordings can
        // be compared with the same expected list: a step gives true, false and a saved report
        // true, true either way.
        QObject::connect(row.input, &SliderTextInput::valueAction, row.input,
                         [&](bool changed, bool) { marked.emplace_back(changed, !GestureStep::reporting()); });
        run(row, script.steps);
        EXPECT_EQ(emissions(action), script.expected) << script.name;
        EXPECT_EQ(marked, script.expected) << script.name << " (second: reported outside a gesture step)";
        EXPECT_EQ(row.input->value(), script.finalValue) << script.name;
        // The label follows the value with two decimals, for instance 45.00 after the drag to 45.
        EXPECT_EQ(row.input->valueLabel()->text(), QString::number(script.finalValue, 'f', 2)) << script.name;
    }
}

// Two presses at different places are used, so that landing on 50 can only come from the reset and
// not from the position, which would give 70.
TEST(SliderTextInput, ASecondPressWithin300MsReturnsToTheDefault) {
    // The gap is measured around both presses; a machine too slow to press twice within 300 ms
    // tries again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        Row row;
        row.input->setup(0, 100, 50, 0);
        row.input->setValue(20);
        QSignalSpy action(row.input, &SliderTextInput::valueAction);
        QElapsedTimer gap;
        // Started before the first press and read after the second, so it measures at least the
        // real gap: a reading below 300 proves that the presses were close enough.
        gap.start();
        run(row, {{Step::Press, 30}, {Step::Release, 30}, {Step::WaitMs, 200}, {Step::Press, 70}});
        if (gap.elapsed() >= 300) {
            // The second press is still held at this point, so it is released before the Row is
            // dropped and a new attempt begins.
            run(row, {{Step::Release, 70}});
            continue;
        }
        QElapsedTimer sinceReset;
        sinceReset.start();
        // The first press to 30 gives the step, its release the saved report, and the second press
        // the reset to 50 as a saved report at once, before any release.
        EXPECT_EQ(emissions(action), (Emissions{{true, false}, {true, true}, {true, true}}));
        EXPECT_EQ(row.input->value(), 50.0f);
        // The reset press starts no drag: moving and releasing change nothing.
        run(row, {{Step::Move, 90}, {Step::Release, 90}});
        // Still the three reports from above: the move to 90 is not treated as a drag although the
        // button is down.
        EXPECT_EQ(action.count(), 3);
        EXPECT_EQ(row.input->value(), 50.0f);
        // A third quick press resets again, and reports nothing new.
        run(row, {{Step::Press, 10}, {Step::Release, 10}});
        // On a slow machine the third press may come too late to count as a quick one and would
        // move the knob to 10, so its result is checked only when it was in time.
        if (sinceReset.elapsed() < 300) {
            EXPECT_EQ(row.input->value(), 50.0f);
            EXPECT_EQ(action.count(), 3);
        }
        return;
    }
    // Reached only when all five attempts were too slow; an attempt that was in time returns
    // above, whatever its checks found.
    FAIL() << "never two presses within 300 ms";
}

TEST(SliderTextInput, TheLabelsShowThePressWhileTheSliderIsHeld) {
    Row row;
    // A rule on the pressed state, to see that the labels are re-polished at once.
    row.window.setStyleSheet(QStringLiteral("QLabel[pressed=\"true\"] { color: rgb(255, 0, 0); }"));
    // Looks for a clearly red pixel in the rendered label. The limits leave room for smoothed
    // glyph edges, which blend the text colour with the background.
    auto red = [](QLabel* label) {
        const QImage image = test::rendered(*label);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c(image.pixel(x, y));
                if (c.red() > 200 && c.green() < 60 && c.blue() < 60) return true;
            }
        return false;
    };
    QLabel* labels[] = {row.input->captionLabel(), row.input->valueLabel()};
    // The button stays down during the checks below, as the pressed state lasts only until the
    // release.
    QTest::mousePress(&row.slider(), Qt::LeftButton, {}, at(30));
    for (QLabel* label : labels) {
        EXPECT_EQ(label->property("pressed"), QVariant(true));
        EXPECT_TRUE(red(label));
    }
    QTest::mouseRelease(&row.slider(), Qt::LeftButton, {}, at(30));
    for (QLabel* label : labels) {
        // The property alone would not prove the look: Qt does not re-evaluate style sheet
        // selectors when a dynamic property changes, so the red must be seen to go as well.
        EXPECT_EQ(label->property("pressed"), QVariant(false));
        EXPECT_FALSE(red(label));
    }
}

TEST(SliderTextInput, ATypedValueIsClampedAndSaved) {
    struct Case {
        const char* typed;
        float value;
    };
    // With a range of 10 to 100, 250 becomes 100 and -7 becomes 10. Text that is no number, and
    // the empty text, also end at 10 rather than keeping the earlier 60.
    const Case cases[] = {{"abc", 10}, {"250", 100}, {"42.5", 42.5f}, {"-7", 10}, {"", 10}};
    for (const Case& c : cases) {
        Row row;
        row.input->setup(10, 100, 50, 0);
        row.input->setValue(60);
        QSignalSpy action(row.input, &SliderTextInput::valueAction);
        TextEdit& field = *row.input->numericField();
        field.setText(QString::fromLatin1(c.typed));
        // The text is set and the signal emitted directly, without key events, so that input such
        // as abc reaches the handler even though the field has a validator.
        emit field.textEditedByEnterKey();
        EXPECT_EQ(row.input->value(), c.value) << c.typed;
        // A typed value is complete at once: one saved report and no step before it.
        EXPECT_EQ(emissions(action), (Emissions{{true, true}})) << c.typed;
        EXPECT_EQ(field.text(), QString::fromLatin1(c.typed)) << "left as typed";
        EXPECT_EQ(row.input->valueLabel()->text(), QString::number(c.value, 'f', 2)) << c.typed;
        // The arrow-key signal leads to the same handling. The text is unchanged and gives the
        // same value, so the count stays at the one report from the Enter signal.
        emit field.textEditedByArrowKeys();
        EXPECT_EQ(action.count(), 1) << "the same value again reports nothing";
    }
}

TEST(SliderTextInput, TheWheelGoesToTheParent) {
    test::controlsApplication();
    // Accepting the event ends its travel here, and the counter shows whether it arrived, and how
    // often.
    struct Parent : QWidget {
        int wheels = 0;
        void wheelEvent(QWheelEvent* event) override {
            ++wheels;
            event->accept();
        }
    } parent;
    // Parented to a local widget that deletes it at the end of the test.
    auto* input = new SliderTextInput(QStringLiteral("Grain"));
    input->setParent(&parent);
    input->setGeometry(0, 0, 210, 40);
    EXPECT_TRUE(test::showInFront(parent));
    // Set before the spy is attached, and away from the initial 50, so that a reset or a wheel
    // step would show.
    input->setValue(30);
    QSignalSpy action(input, &SliderTextInput::valueAction);
    Slider* slider = input->slider();
    const QPointF centre(slider->width() / 2.0, 5);
    // A vertical angle delta of -120 is one ordinary notch of the wheel towards the user.
    QWheelEvent wheel(centre, slider->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // As from the window system (and as QTest delivers its mouse events): only such wheel events
    // travel up to the parents.
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    // Passing a wheel event on to the parent is the work of QApplication::notify; calling the
    // slider's handler directly would never reach the parent.
    qApp->notify(slider, &wheel);
    EXPECT_EQ(parent.wheels, 1);
    // The slider must not act on the wheel while passing it on, or scrolling a panel with the
    // pointer over a slider would alter its value.
    EXPECT_EQ(input->value(), 30.0f);
    EXPECT_EQ(action.count(), 0);
}
