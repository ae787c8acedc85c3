// The numeric text field driven with QTest (a real double click is press, release, double click,
// release): opened by a click's release, arrow steps within its validator, the signals that end
// an edit, only mouse focus, and the command that ends the edit of the focused field.
#include "commands/CommandKeys.h"
#include "commands/CommandManager.h"
#include "ui/widgets/TextEdit.h"

#include "ControlsTestSupport.h"

#include <QDoubleValidator>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <optional>
#include <utility>

using namespace lumivant;

namespace {

// A window in front with two fields and a plain line edit below them.
struct Fields : test::WithControlsApplication {
    // A base class is built before the members, so the constructor of WithControlsApplication runs
    // before the QWidget member; a QWidget needs an existing QApplication. The call in this body
    // comes only after the window has been built.
    Fields() {
        test::controlsApplication();
        auto* layout = new QVBoxLayout(&window);
        // Created without a parent. Adding them to the layout makes them children of the window,
        // which deletes them.
        first = new TextEdit;
        second = new TextEdit;
        plain = new QLineEdit;
        for (QWidget* w : {static_cast<QWidget*>(first), static_cast<QWidget*>(second), static_cast<QWidget*>(plain)})
            layout->addWidget(w);
        window.resize(200, 120);
        // The focus tests need the active window. EXPECT is used because ASSERT does not compile
        // in a constructor.
        EXPECT_TRUE(test::showInFront(window));
    }
    // Held by value, so the three pointers below are valid just as long as this struct lives.
    QWidget window;
    TextEdit* first;
    TextEdit* second;
    QLineEdit* plain;
};

// Gives an empty string when the property was never set. A test that must tell "unset" from
// "empty" asks isValid on the property itself.
QString border(const TextEdit& field) { return field.property("border").toString(); }

// The colour of the field's left border, half way down.
QColor leftBorder(TextEdit& field) { return QColor(test::rendered(field).pixel(0, field.height() / 2)); }

// The first x at which a click puts the cursor at `position`.
int xOfPosition(TextEdit& field, int position) {
    // Tries each pixel column at half height from the left, which avoids depending on font
    // metrics.
    for (int x = 0; x < field.width(); ++x)
        if (field.cursorPositionAt(QPoint(x, field.height() / 2)) == position) return x;
    // No column gives that position. Callers that go on to click should check for this first, as
    // the double click test does.
    return -1;
}

// Sends all four events, because the field reacts to the single ones: on a read-only field the
// first release already opens it, so the double click event reaches an editable field.
void doubleClick(TextEdit& field, QPoint at) {
    QTest::mousePress(&field, Qt::LeftButton, {}, at);
    QTest::mouseRelease(&field, Qt::LeftButton, {}, at);
    QTest::mouseDClick(&field, Qt::LeftButton, {}, at);
    QTest::mouseRelease(&field, Qt::LeftButton, {}, at);
}

} // namespace

TEST(TextEdit, ReadOnlyUntilTheReleaseOfAClick) {
    Fields f;
    TextEdit& field = *f.first;
    // setText leaves the cursor at the end, position 5 of "12.50". The check after the press
    // relies on that starting point.
    field.setText(QStringLiteral("12.50"));
    EXPECT_TRUE(field.isReadOnly());
    EXPECT_FALSE(field.property("border").isValid()) << "no border state before the first click";

    // Pressed near the left edge, far from the cursor at the end, so a press that placed the
    // cursor would move it away from 5.
    QTest::mousePress(&field, Qt::LeftButton, {}, QPoint(4, field.height() / 2));
    EXPECT_EQ(border(field), "inactive");
    // Press and release are sent separately to look at the state between them: focus already
    // given, border inactive, still read-only.
    EXPECT_TRUE(field.isReadOnly());
    EXPECT_EQ(QApplication::focusWidget(), &field) << "the press gives the focus";
    EXPECT_EQ(field.cursorPosition(), 5) << "the press places no cursor";
    // Checks the drawn pixel as well as the property, since a changed property alone does not make
    // the sheet's border rule take effect.
    EXPECT_EQ(leftBorder(field), QColor(55, 55, 55));

    QTest::mouseRelease(&field, Qt::LeftButton, {}, QPoint(4, field.height() / 2));
    EXPECT_FALSE(field.isReadOnly());
    EXPECT_EQ(border(field), "active");
    EXPECT_EQ(leftBorder(field), QColor(0, 143, 193)) << "the new border is drawn at once";

    // Now an editable field: a press places the cursor.
    QTest::mouseClick(&field, Qt::LeftButton, {}, QPoint(xOfPosition(field, 2), field.height() / 2));
    // Position 2 lies between "2" and the point, so typing 9 there gives "129.50".
    EXPECT_EQ(field.cursorPosition(), 2);
    QTest::keyClicks(&field, QStringLiteral("9"));
    EXPECT_EQ(field.text(), QStringLiteral("129.50"));
}

TEST(TextEdit, ADoubleClickSelectsAllThenAWord) {
    Fields f;
    TextEdit& field = *f.first;
    field.setText(QStringLiteral("alpha beta"));
    // Position 8 of "alpha beta" is between "e" and "t", well inside the second word, so selecting
    // a word and selecting everything give different results.
    const QPoint inBeta(xOfPosition(field, 8), field.height() / 2);
    // xOfPosition returns -1 when it finds nothing, and clicks outside the field would make the
    // rest meaningless.
    ASSERT_GE(inBeta.x(), 0);

    doubleClick(field, inBeta);
    EXPECT_FALSE(field.isReadOnly());
    EXPECT_EQ(field.selectedText(), QStringLiteral("alpha beta"));
    // Same point, same events, other result: the field stays in edit mode and remembers the first
    // double click.
    doubleClick(field, inBeta);
    EXPECT_EQ(field.selectedText(), QStringLiteral("beta"));

    // Leaving the edit forgets the double click: the next one selects all again.
    field.leaveEditMode();
    // Leaving drops the selection too, so the text selected next comes from the new double click.
    EXPECT_FALSE(field.hasSelectedText());
    doubleClick(field, inBeta);
    EXPECT_EQ(field.selectedText(), QStringLiteral("alpha beta"));
}

TEST(TextEdit, UpAndDownStepByATenthWithinTheValidator) {
    struct Case {
        const char* text;
        // Empty means that no validator is set on the field at all.
        std::optional<std::pair<double, double>> range; // bottom, top of a QDoubleValidator
        bool open;                                      // clicked open first
        Qt::Key key;
        const char* expected;
        int arrowSignals;
    };
    // The step is 0.1, then the clamp, then two decimals. "0.95" up gives 1.05, clamped to "1.00";
    // "-0.95" down gives -1.05, clamped to "-1.00". Text that is no number counts as 0, so "abc"
    // down gives "-0.10". "7" down gives 6.9, still above 1, so "1.00". "0.3" shows the
    // formatting: the result is "0.40".
    const Case cases[] = {
        {"0.95", {{-1.0, 1.0}}, true, Qt::Key_Up, "1.00", 1},
        {"abc", {{-1.0, 1.0}}, true, Qt::Key_Down, "-0.10", 1},
        {"0.3", {{-1.0, 1.0}}, true, Qt::Key_Up, "0.40", 1},
        {"-0.95", {{-1.0, 1.0}}, true, Qt::Key_Down, "-1.00", 1},
        {"7", {{-1.0, 1.0}}, true, Qt::Key_Down, "1.00", 1}, // above the range: clamped to the top
        {"5", std::nullopt, true, Qt::Key_Up, "5.10", 1},     // no validator: no bounds
        {"-7", std::nullopt, true, Qt::Key_Down, "-7.10", 1},
        {"0.95", {{-1.0, 1.0}}, false, Qt::Key_Up, "0.95", 0}, // read-only: nothing
        {"0.50", {{-1.0, 1.0}}, false, Qt::Key_Down, "0.50", 0},
    };
    for (const Case& c : cases) {
        // A new window for each row, so edit mode, focus and validator of one row do not reach the
        // next.
        Fields f;
        TextEdit& field = *f.first;
        field.setText(QString::fromLatin1(c.text));
        // Set after the text, so "abc" and "7" can stand in the field although the validator would
        // refuse them. setValidator takes no ownership; the field as parent deletes it.
        if (c.range) field.setValidator(new QDoubleValidator(c.range->first, c.range->second, 4, &field));
        if (c.open) QTest::mouseClick(&field, Qt::LeftButton);
        // Both spies are attached after the opening click and so count just what the arrow key
        // causes.
        QSignalSpy arrows(&field, &TextEdit::textEditedByArrowKeys);
        QSignalSpy ended(&field, &TextEdit::textEditedByEnterKey);
        QTest::keyClick(&field, c.key);
        EXPECT_EQ(field.text(), QString::fromLatin1(c.expected)) << c.text;
        EXPECT_EQ(arrows.count(), c.arrowSignals) << c.text;
        // An arrow step reports through its own signal and must not look like the end of an edit.
        EXPECT_EQ(ended.count(), 0) << c.text;
    }
}

TEST(TextEdit, ReturnEnterAndFocusLossEndTheEdit) {
    Fields f;
    TextEdit& field = *f.first;
    field.setText(QStringLiteral("1.00"));
    // One spy for the whole test, as keys and focus loss report through the same signal. Its count
    // runs on: 0 while read-only, 1 after Return, 2 after Enter, 3 after the focus is lost.
    QSignalSpy ended(&field, &TextEdit::textEditedByEnterKey);

    QTest::keyClick(&field, Qt::Key_Return);
    EXPECT_EQ(ended.count(), 0) << "read-only: Return does nothing";
    QTest::mouseClick(&field, Qt::LeftButton);
    QTest::keyClick(&field, Qt::Key_Return);
    EXPECT_EQ(ended.count(), 1);
    QTest::keyClick(&field, Qt::Key_Enter);
    EXPECT_EQ(ended.count(), 2);
    EXPECT_FALSE(field.isReadOnly()) << "Return does not end the edit mode";

    // A click on the other field takes the focus: the unchanged text is reported once more.
    QTest::mouseClick(f.second, Qt::LeftButton);
    EXPECT_EQ(ended.count(), 3);
    // Losing the focus does close the field, unlike Return and Enter above.
    EXPECT_TRUE(field.isReadOnly());
    EXPECT_EQ(border(field), "inactive");
    EXPECT_EQ(QApplication::focusWidget(), f.second);
}

TEST(TextEdit, OnlyTheMouseGivesTheFocus) {
    const Qt::FocusReason refused[] = {Qt::TabFocusReason, Qt::BacktabFocusReason, Qt::ActiveWindowFocusReason,
                                       Qt::ShortcutFocusReason, Qt::OtherFocusReason};
    for (Qt::FocusReason reason : refused) {
        Fields f;
        // The focus starts on the plain line edit, so it has somewhere to stay when the field
        // refuses it.
        f.plain->setFocus();
        // Attached to the refusing field: giving a focus back must not be reported as a finished
        // edit.
        QSignalSpy ended(f.first, &TextEdit::textEditedByEnterKey);
        f.first->setFocus(reason);
        EXPECT_FALSE(f.first->hasFocus()) << reason;
        EXPECT_EQ(ended.count(), 0) << "a refused focus ends no edit";
    }

    // Tab from the plain line edit backwards, and forwards from the window's start.
    Fields f;
    // The plain line edit comes after both fields, so a backward tab would reach one of them if
    // they took part in the tab chain.
    f.plain->setFocus();
    ASSERT_TRUE(f.plain->hasFocus());
    QTest::keyClick(f.plain, Qt::Key_Backtab);
    EXPECT_FALSE(f.second->hasFocus());
    EXPECT_FALSE(f.first->hasFocus());

    // The reason alone decides. No mouse event is sent here, and still the field takes the focus
    // and shows the active border.
    f.first->setFocus(Qt::MouseFocusReason);
    EXPECT_TRUE(f.first->hasFocus());
    EXPECT_EQ(border(*f.first), "active");
}

TEST(TextEdit, ClickFocusOnlyASecondAfterConstruction) {
    test::controlsApplication();
    QElapsedTimer clock;
    // Started before the field is built, so the measured time cannot be shorter than the field's
    // own wait.
    clock.start();
    TextEdit field;
    EXPECT_EQ(field.focusPolicy(), Qt::StrongFocus) << "a line edit's own policy at first";
    // The wait runs the event loop, without which the change of policy would not arrive. The 10
    // seconds are just an upper limit for slow machines.
    ASSERT_TRUE(QTest::qWaitFor([&] { return field.focusPolicy() == Qt::ClickFocus; }, 10000));
    EXPECT_GE(clock.elapsed(), 950) << "1000 ms, less the 5 % a coarse Qt timer may fire early";
}

TEST(TextEdit, TheRemoveFocusCommandEndsTheEditOfTheFocusedFieldOnly) {
    Fields f;
    // Both fields are watched, because the command names no target and each field must decide for
    // itself whether it is meant.
    QSignalSpy firstEnded(f.first, &TextEdit::textEditedByEnterKey);
    QSignalSpy secondEnded(f.second, &TextEdit::textEditedByEnterKey);
    QTest::mouseClick(f.first, Qt::LeftButton);
    ASSERT_TRUE(f.first->hasFocus());
    // Checked before the command, so that the read-only state seen afterwards is known to be its
    // effect.
    ASSERT_TRUE(f.first->isInEditMode());

    CommandManager::instance().execute(ck::global::RemoveEditFocus, CommandArgs{});
    EXPECT_EQ(firstEnded.count(), 0) << "commands run on a later turn of the event loop";
    // The queued command runs here. The same counter is read on both sides of this call, which
    // separates "queued" from "done".
    QApplication::processEvents();
    EXPECT_EQ(firstEnded.count(), 1);
    EXPECT_EQ(secondEnded.count(), 0) << "an unfocused field does nothing";
    EXPECT_TRUE(f.first->isReadOnly());
    EXPECT_EQ(border(*f.first), "inactive");
    // This sets the command apart from a click elsewhere: the edit is reported and closed, but the
    // focus does not move.
    EXPECT_TRUE(f.first->hasFocus()) << "the focus stays";
    EXPECT_TRUE(f.second->isReadOnly());
}
