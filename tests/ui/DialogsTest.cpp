// The dialog bases shown for real (offscreen, in front): the frame's size and keys, the choices
// dialog's buttons and results, the confirmation dialog's buttons. Keys go where a user's key
// goes: to the focused widget, which is one of the buttons.
#include "ui/widgets/BaseDialog.h"
#include "ui/widgets/ChoicesDialog.h"
#include "ui/widgets/ConfirmDialog.h"
#include "ui/widgets/StyleSheet.h"

#include "ControlsTestSupport.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

using namespace lumivant;

namespace {

// A frame with some content and one button, and the flags a subclass may switch.
class Probe : public BaseDialog {
public:
    // Both widgets are created without a parent. The layouts belong to the dialog, so adding the
    // widgets makes it their owner and they are deleted with the Probe.
    Probe() {
        contentLayout_->addWidget(new QLabel(QStringLiteral("Some content")));
        buttonLayout_->addWidget(new QPushButton(QStringLiteral("Button")));
    }
    void addLine() { contentLayout_->addWidget(new QLabel(QStringLiteral("One more line"))); }
    using BaseDialog::acceptOnReturn_;
    using BaseDialog::buttonLayout_;
    using BaseDialog::contentLayout_;
    using BaseDialog::mainLayout_;
    using BaseDialog::rejectOnEscape_;
};

// A widget can't be built before the application object exists, so the tests also call
// controlsApplication() before they construct their dialog; the call here comes too late to
// replace that one. A failed show is recorded but does not stop the test.
void showDialog(QDialog& dialog) {
    test::controlsApplication();
    EXPECT_TRUE(test::showInFront(dialog));
}

// A key as the user types it: to the focused widget of the dialog, or the dialog.
void type(QDialog& dialog, Qt::Key key) {
    // The focus may be nowhere or in another window. In both cases, and when the dialog itself has
    // it, the key goes to the dialog.
    QWidget* focused = QApplication::focusWidget();
    QTest::keyClick(focused != nullptr && dialog.isAncestorOf(focused) ? focused : &dialog, key);
}

// Runs the dialog modally while `gesture` acts on it from the dialog's event loop; a gesture that
// does not end it fails the test instead of hanging it.
int execWith(QDialog& dialog, const std::function<void()>& gesture) {
    // Queued before exec() and run by its event loop, when the dialog is already open. Activating
    // the window first gives it a focus widget, which type() and the gestures rely on. Capturing
    // by reference is fine because exec() keeps this frame alive.
    QTimer::singleShot(0, &dialog, [&] {
        QApplication::setActiveWindow(&dialog);
        gesture();
    });
    // Nothing cancels this timer when the dialog ends in time; it is dropped when the dialog, its
    // context object, is destroyed. The code 99 is neither Accepted (1) nor Rejected (0), so it
    // can't pass for a real result.
    QTimer::singleShot(10000, &dialog, [&] {
        ADD_FAILURE() << "the dialog did not end";
        dialog.done(99);
    });
    return dialog.exec();
}

// Call it only once the dialog has been shown: x() is relative to the parent and means nothing
// until the layout has placed the buttons. The search goes through all levels of children.
std::vector<QPushButton*> buttonsLeftToRight(const QDialog& dialog) {
    std::vector<QPushButton*> buttons;
    for (QPushButton* b : dialog.findChildren<QPushButton*>())
        buttons.push_back(b);
    std::sort(buttons.begin(), buttons.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
    return buttons;
}

} // namespace

TEST(BaseDialog, AStyledNativeFrameSixHundredWideWithItsHeightKeptFromTheFirstShow) {
    test::controlsApplication();
    Probe dialog;
    EXPECT_TRUE(dialog.testAttribute(Qt::WA_NativeWindow));
    EXPECT_EQ(dialog.styleSheet(), appStyleSheet());
    EXPECT_FALSE(dialog.styleSheet().isEmpty());
    EXPECT_EQ(dialog.property("tool25Body"), QVariant(true));
    ASSERT_EQ(dialog.layout(), dialog.mainLayout_);
    // Must stop the test on failure, since itemAt() returns null past the end and the next lines
    // dereference it.
    ASSERT_EQ(dialog.mainLayout_->count(), 2);
    EXPECT_EQ(dialog.mainLayout_->itemAt(0)->layout(), dialog.contentLayout_);
    EXPECT_EQ(dialog.mainLayout_->itemAt(1)->layout(), dialog.buttonLayout_);
    EXPECT_EQ(dialog.contentLayout_->contentsMargins(), QMargins(20, 20, 20, 20));
    EXPECT_EQ(dialog.buttonLayout_->contentsMargins(), QMargins(20, 20, 20, 0));
    EXPECT_EQ(dialog.buttonLayout_->alignment(), Qt::AlignCenter);

    showDialog(dialog);
    EXPECT_EQ(dialog.width(), 600);
    const int height = dialog.height();
    EXPECT_GT(height, 0);
    // The background of the dialog's body.
    EXPECT_EQ(QColor(test::rendered(dialog).pixel(598, 2)), QColor(42, 42, 42));

    // Six more labels need more room, so a second show that measured the content again would come
    // out taller than the height noted above.
    dialog.hide();
    for (int i = 0; i < 6; ++i)
        dialog.addLine();
    showDialog(dialog);
    EXPECT_EQ(dialog.height(), height);
    EXPECT_EQ(dialog.width(), 600);
    // Asks for more in both directions; neither the width nor the height may give way.
    dialog.resize(900, 900);
    EXPECT_EQ(dialog.size(), QSize(600, height));
}

TEST(BaseDialog, OnlyEscapeReturnAndEnterAct) {
    struct Case {
        Qt::Key key;
        bool acceptOnReturn;
        bool rejectOnEscape;
        // Whether the key closes the dialog; `accepted` matters as a result only then. For
        // example, Return with acceptOnReturn off must leave the dialog open and not accepted.
        bool ends;
        bool accepted;
    };
    const Case cases[] = {
        {Qt::Key_Escape, true, true, true, false},   {Qt::Key_Return, true, true, true, true},
        {Qt::Key_Enter, true, true, true, true},     {Qt::Key_Return, false, true, false, false},
        {Qt::Key_Enter, false, true, false, false},  {Qt::Key_Escape, true, false, false, false},
        {Qt::Key_A, true, true, false, false},       {Qt::Key_Space, true, true, false, false},
        {Qt::Key_Delete, true, true, false, false},  {Qt::Key_F4, true, true, false, false},
        {Qt::Key_Backspace, true, true, false, false},
    };
    test::controlsApplication();
    for (const Case& c : cases) {
        Probe dialog;
        dialog.acceptOnReturn_ = c.acceptOnReturn;
        dialog.rejectOnEscape_ = c.rejectOnEscape;
        showDialog(dialog);
        // Sent straight to the dialog, not through type(), so that its own key handling is tested
        // and no focused button can take the key first.
        QTest::keyClick(&dialog, c.key);
        EXPECT_EQ(dialog.isVisible(), !c.ends) << c.key;
        EXPECT_EQ(dialog.isAccepted(), c.accepted) << c.key;
        // An open dialog's result is 0, the same value as Rejected, so comparing it in the other
        // rows would prove nothing.
        if (c.ends) {
            EXPECT_EQ(dialog.result(), c.accepted ? QDialog::Accepted : QDialog::Rejected) << c.key;
        }
    }
}

TEST(ChoicesDialog, OneButtonPerChoiceLeftToRight) {
    test::controlsApplication();
    ChoicesDialog dialog(QStringLiteral("Save the changes?"),
                         {QStringLiteral("Cancel"), QStringLiteral("Don't save"), QStringLiteral("Save")});
    // Holds as long as ChoicesDialog does not declare Q_OBJECT. Its class name, and with it style
    // sheet type selectors, then remain those of BaseDialog.
    EXPECT_EQ(dialog.metaObject(), &BaseDialog::staticMetaObject) << "no meta-object of its own";
    showDialog(dialog);
    const std::vector<QPushButton*> buttons = buttonsLeftToRight(dialog);
    ASSERT_EQ(buttons.size(), 3u);
    // Ties the order on screen to the order of buttons(), whose indices the next test uses to pick
    // Save (2) and Cancel (0).
    EXPECT_EQ(buttons, dialog.buttons());
    const QStringList texts{QStringLiteral("Cancel"), QStringLiteral("Don't save"), QStringLiteral("Save")};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(buttons[i]->text(), texts[i]);
        EXPECT_EQ(buttons[i]->width(), 150);
    }
    EXPECT_EQ(dialog.width(), 600);
    const QLabel* message = dialog.findChild<QLabel*>();
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), QStringLiteral("Save the changes?"));
    EXPECT_TRUE(message->wordWrap());
}

TEST(ChoicesDialog, AReleasedButtonReturnAndEscapeGiveTheirResults) {
    struct Case {
        const char* gesture;
        // Position of the clicked choice in the list given to the constructor, or -1 when the
        // dialog ended without a button.
        int index;
        bool accepted;
        bool rejected;
        // What exec() returns. Any button gives Accepted, even Cancel, while isAccepted() and
        // isRejected() both stay false; only chosenIndex() tells the choices apart. Return is the
        // reverse: accepted, but with index -1.
        int result;
    };
    const Case cases[] = {
        {"release Save", 2, false, false, QDialog::Accepted},
        {"release Cancel", 0, false, false, QDialog::Accepted},
        {"Return", -1, true, false, QDialog::Accepted},
        {"Enter", -1, true, false, QDialog::Accepted},
        {"Escape", -1, false, true, QDialog::Rejected},
        {"close", -1, false, true, QDialog::Rejected},
    };
    for (const Case& c : cases) {
        test::controlsApplication();
        ChoicesDialog dialog(QStringLiteral("Save the changes?"),
                             {QStringLiteral("Cancel"), QStringLiteral("Don't save"), QStringLiteral("Save")});
        const int result = execWith(dialog, [&] {
            // A button has the focus, as after opening on a screen: Return must still accept.
            EXPECT_TRUE(qobject_cast<QPushButton*>(QApplication::focusWidget())) << c.gesture;
            // Copied into a string so that == compares the text and not the pointers.
            const std::string gesture = c.gesture;
            if (gesture == "release Save") QTest::mouseClick(dialog.buttons()[2], Qt::LeftButton);
            if (gesture == "release Cancel") QTest::mouseClick(dialog.buttons()[0], Qt::LeftButton);
            if (gesture == "Return") type(dialog, Qt::Key_Return);
            if (gesture == "Enter") type(dialog, Qt::Key_Enter);
            if (gesture == "Escape") type(dialog, Qt::Key_Escape);
            if (gesture == "close") dialog.close();
        });
        EXPECT_EQ(dialog.chosenIndex(), c.index) << c.gesture;
        EXPECT_EQ(dialog.isAccepted(), c.accepted) << c.gesture;
        EXPECT_EQ(dialog.isRejected(), c.rejected) << c.gesture;
        EXPECT_EQ(result, c.result) << c.gesture;
    }
}

TEST(ConfirmDialog, NoStandsLeftOfYes) {
    struct Case {
        // The constructor takes the yes text before the no text, the opposite of the order on
        // screen: "Update now", "Later" must show "Later" on the left. Default-constructed texts
        // must give "No" and "Yes".
        QString yes, no;
        QString left, right;
    };
    const Case cases[] = {
        {{}, {}, QStringLiteral("No"), QStringLiteral("Yes")},
        {QStringLiteral("Update now"), QStringLiteral("Later"), QStringLiteral("Later"), QStringLiteral("Update now")},
    };
    for (const Case& c : cases) {
        test::controlsApplication();
        ConfirmDialog dialog(QStringLiteral("Film profiles need to be updated."), c.yes, c.no);
        showDialog(dialog);
        const std::vector<QPushButton*> buttons = buttonsLeftToRight(dialog);
        ASSERT_EQ(buttons.size(), 2u);
        EXPECT_EQ(buttons[0]->text(), c.left);
        EXPECT_EQ(buttons[1]->text(), c.right);
        EXPECT_EQ(buttons[0]->width(), 150);
        EXPECT_EQ(buttons[1]->width(), 150);
    }
}

TEST(ConfirmDialog, YesAndReturnAcceptNoAndEscapeReject) {
    struct Case {
        const char* gesture;
        bool accepted;
    };
    const Case cases[] = {{"Yes", true}, {"No", false}, {"Return", true}, {"Escape", false}};
    for (const Case& c : cases) {
        test::controlsApplication();
        ConfirmDialog dialog(QStringLiteral("Film profiles need to be updated."), QStringLiteral("Update now"),
                             QStringLiteral("Later"));
        // The return value is not needed: here the buttons themselves set isAccepted(), unlike
        // those of the choices dialog.
        execWith(dialog, [&] {
            // Collected inside the gesture because exec() is what shows the dialog and lays out
            // the buttons. Index 0 is then the no button and 1 the yes button.
            const std::vector<QPushButton*> buttons = buttonsLeftToRight(dialog);
            const std::string gesture = c.gesture;
            if (gesture == "Yes") QTest::mouseClick(buttons[1], Qt::LeftButton);
            if (gesture == "No") QTest::mouseClick(buttons[0], Qt::LeftButton);
            if (gesture == "Return") type(dialog, Qt::Key_Return); // "Later" has the focus
            if (gesture == "Escape") type(dialog, Qt::Key_Escape);
        });
        EXPECT_EQ(dialog.isAccepted(), c.accepted) << c.gesture;
    }
}
