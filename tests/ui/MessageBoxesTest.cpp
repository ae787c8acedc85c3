// The message boxes and questions, run modally and answered as a user would: by clicking a
// button or typing a key in the dialog that is the application's modal widget.
#include "ui/Dialogs.h"

#include "app/UIStateStore.h"

#include "ControlsTestSupport.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace lumivant;

namespace {

// Each box is opened through its own blocking call, so the answer has to come from inside that
// call's event loop. A polling timer finds the modal dialog there, records its title, text and
// buttons, and passes it to a callback that closes it. The Answer must therefore exist before the
// call is made. When the call returns, the test compares the returned value and the recording.
struct Seen {
    QString title;
    QString text;
    std::vector<QPushButton*> buttons; // left to right; valid only while the dialog runs
    // Copied out of the buttons while they exist, so tests can still check them after the dialog
    // call has returned.
    QStringList captions{};            // left to right
    std::vector<int> widths{};
};

// Waits for the modal dialog, records it and answers it with `answer`.
class Answer {
public:
    // The application is made before the timer starts, because a timer needs an event dispatcher.
    // The lambda holds `this`; the connection ends with timer_, which is a member, so it cannot
    // outlive the object.
    explicit Answer(std::function<void(QDialog&, const Seen&)> answer) : answer_(std::move(answer)) {
        test::controlsApplication();
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start();
    }
    const Seen& seen() const { return seen_; }
    int count() const { return count_; }

private:
    void poll() {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible() || dialog == last_) return;
        // Set before the answer runs, so that a tick arriving while the answer processes events
        // does not answer the same dialog twice. The stored pointer is only compared, not
        // followed.
        last_ = dialog;
        ++count_;
        // The dialog must contain a QLabel; the first one found supplies the text. Assigning a
        // fresh Seen also empties captions and widths left from an earlier dialog.
        seen_ = {dialog->windowTitle(), dialog->findChild<QLabel*>()->text(), {}};
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            seen_.buttons.push_back(b);
        // findChildren follows the object tree, not the screen. x() is relative to the parent, so
        // this gives the visible order for buttons that share one.
        std::sort(seen_.buttons.begin(), seen_.buttons.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
        for (QPushButton* b : seen_.buttons) {
            seen_.captions << b->text();
            seen_.widths.push_back(b->width());
        }
        // key() asks the application for its focus widget, which depends on the dialog being the
        // active window.
        QApplication::setActiveWindow(dialog);
        answer_(*dialog, seen_);
    }
    std::function<void(QDialog&, const Seen&)> answer_;
    QTimer timer_;
    Seen seen_;
    QDialog* last_ = nullptr;
    int count_ = 0;
};

// The key goes to the focused widget if it lies inside the dialog, otherwise to the dialog itself.
auto key(Qt::Key k) {
    return [k](QDialog& dialog, const Seen&) {
        QWidget* focused = QApplication::focusWidget();
        QTest::keyClick(focused != nullptr && dialog.isAncestorOf(focused) ? focused : &dialog, k);
    };
}
// The caption must match exactly. Without a match nothing is clicked and the dialog stays open,
// since poll() answers a dialog once.
auto click(const QString& text) {
    return [text](QDialog&, const Seen& seen) {
        for (QPushButton* b : seen.buttons)
            if (b->text() == text) QTest::mouseClick(b, Qt::LeftButton);
    };
}

QStringList captions(const Seen& seen) { return seen.captions; }

} // namespace

TEST(MessageBoxes, ErrorAndPlainMessageHaveOneOkButton) {
    {
        // The enclosing block ends this Answer before the next one is made, so two timers do not
        // compete for one dialog.
        Answer answer(click(QStringLiteral("OK")));
        const QString longText = QString(QStringLiteral("word ")).repeated(200);
        showErrorDialog(longText);
        EXPECT_EQ(answer.seen().title, QStringLiteral("Error"));
        EXPECT_EQ(answer.seen().text, longText);
        // Comparing the whole vector checks the count as well: one button, 150 wide.
        EXPECT_EQ(answer.seen().widths, std::vector<int>{150});
    }
    Answer answer(key(Qt::Key_Return));
    showMessageDialog(QStringLiteral("Saved"));
    EXPECT_EQ(answer.count(), 1) << "Return closes it";
    EXPECT_EQ(answer.seen().title, QString());
    EXPECT_EQ(captions(answer.seen()), QStringList{QStringLiteral("OK")});
}

TEST(MessageBoxes, ConfirmationAnsweredByKeysAndButtons) {
    struct Case {
        std::function<void(QDialog&, const Seen&)> answer;
        bool expected;
    } cases[] = {{key(Qt::Key_Escape), false},
                 {key(Qt::Key_Return), true},
                 {click(QStringLiteral("Yes")), true},
                 {click(QStringLiteral("No")), false}};
    for (auto& c : cases) {
        Answer answer(c.answer);
        EXPECT_EQ(askConfirmation(QStringLiteral("Delete it?")), c.expected);
        EXPECT_EQ(answer.seen().title, QStringLiteral("Confirmation"));
        EXPECT_EQ(captions(answer.seen()), (QStringList{QStringLiteral("No"), QStringLiteral("Yes")}));
    }
    Answer answer(click(QStringLiteral("Keep")));
    // The accepting caption is passed first, yet it is shown on the right.
    EXPECT_FALSE(askConfirmation(QStringLiteral("Delete it?"), QStringLiteral("Delete"), QStringLiteral("Keep")));
    EXPECT_EQ(captions(answer.seen()), (QStringList{QStringLiteral("Keep"), QStringLiteral("Delete")}));
}

TEST(MessageBoxes, ChoiceGivesTheIndexOrTheRejection) {
    const std::vector<QString> choices{QStringLiteral("Cancel"), QStringLiteral("Don't save"), QStringLiteral("Save")};
    {
        Answer answer(click(QStringLiteral("Don't save")));
        // "Don't save" is choices[1], hence index 1. Escape below gives -1 with the last field
        // set, not index 0 of "Cancel".
        EXPECT_EQ(askChoice(QStringLiteral("Save changes?"), choices), (ChoiceResult{1, false, false}));
        EXPECT_EQ(answer.seen().title, QStringLiteral("Confirmation"));
    }
    Answer answer(key(Qt::Key_Escape));
    EXPECT_EQ(askChoice(QStringLiteral("Save changes?"), choices), (ChoiceResult{-1, false, true}));
}

TEST(MessageBoxes, FilmProfilesUpdatePrompt) {
    {
        Answer answer(click(QStringLiteral("Later")));
        EXPECT_FALSE(askFilmProfilesUpdate());
        EXPECT_EQ(answer.seen().title, QStringLiteral("Film Profiles Update"));
        EXPECT_EQ(answer.seen().text,
                  QString::fromUtf8("Lumivant Film Profiles need to be updated.\n\nPlease update now or use the "
                                    "\xE2\x80\x98Update Film Profiles\xE2\x80\x99 button in the Lumivant Preferences "
                                    "later."));
        EXPECT_EQ(captions(answer.seen()), (QStringList{QStringLiteral("Later"), QStringLiteral("Update now")}));
    }
    Answer answer(key(Qt::Key_Return));
    EXPECT_TRUE(askFilmProfilesUpdate());
}

TEST(MessageBoxes, CentredOverTheMainWindow) {
    test::controlsApplication();
    QWidget window;
    window.setGeometry(100, 100, 1200, 800);
    ASSERT_TRUE(test::showInFront(window));
    UIStateStore::instance().mainWindow = &window;
    QPoint centre;
    Answer answer([&](QDialog& dialog, const Seen&) {
        // Measured here because the dialog is valid only while it runs; reject() then lets the
        // call return.
        centre = dialog.frameGeometry().center();
        dialog.reject();
    });
    showMessageDialog(QStringLiteral("Hello"));
    // Cleared before `window` leaves scope, or the shared store would keep a dangling pointer.
    UIStateStore::instance().mainWindow = nullptr;
    EXPECT_LE((centre - window.frameGeometry().center()).manhattanLength(), 4);
}
