// The toast over a real parent window: its place, that it follows a move but not a resize, that
// it closes and goes after its time, and that the UI state store shows one over the main window
// once its workspaces are built.
#include "ui/MainWindow.h"
#include "ui/Notification.h"
#include "ui/workspaces/EditorWorkspace.h"

#include "app/UIStateStore.h"

#include "ControlsTestSupport.h"

#include <QAbstractAnimation>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

using namespace lumivant;

namespace {

void invoke(Notification* toast, const char* slot) { QMetaObject::invokeMethod(toast, slot); }

// Animation time that moves only when the test moves it: installed, it runs from the first
// animation on and never stops, so no wall time between two animations counts.
class SteppedAnimationDriver : public QAnimationDriver {
public:
    SteppedAnimationDriver() { install(); }
    ~SteppedAnimationDriver() override { uninstall(); }
    qint64 elapsed() const override { return now_; }
    void advanceBy(qint64 milliseconds) {
        now_ += milliseconds;
        advance();
        QApplication::processEvents();
    }

protected:
    void start() override {
        if (!isRunning()) QAnimationDriver::start();
    }
    void stop() override {}

private:
    qint64 now_ = 0;
};

// The toast's hide timer once the first paint has started it (null if the toast went first).
QPointer<QTimer> startedHideTimer(Notification* toast) {
    QPointer<QTimer> hide = toast->findChild<QTimer*>();
    // A timer not yet started has the interval 0; once started it keeps its interval.
    EXPECT_TRUE(QTest::qWaitFor([&] { return hide.isNull() || hide->interval() != 0; }, 60000));
    return hide;
}

} // namespace

TEST(Notification, CentredHundredPixelsDownFollowingMovesButNotResizes) {
    test::controlsApplication();
    QWidget window;
    window.setGeometry(50, 50, 1400, 700);
    ASSERT_TRUE(test::showInFront(window));
    auto* toast = new Notification(&window, QStringLiteral("Copied"));
    toast->setFixedWidth(301);
    invoke(toast, "updatePosition");
    EXPECT_EQ(toast->pos(), QPoint(549, 100));

    toast->showFor(2000);
    window.resize(1000, 700);
    QApplication::processEvents();
    EXPECT_EQ(toast->pos(), QPoint(549, 100)) << "a resize leaves it";
    window.move(80, 60);
    QApplication::processEvents();
    EXPECT_EQ(toast->pos(), QPoint(349, 100)) << "a move places it again";
}

// Two toasts at once (a read-only home tells two things at the start) are both read: the second
// stands below the first. A text longer than the window is wide wraps inside it, clipped at
// neither edge.
TEST(Notification, ToastsShownAtOnceStackAndALongOneWrapsWithinTheWindow) {
    test::controlsApplication();
    QWidget window;
    window.setGeometry(50, 50, 800, 600);
    ASSERT_TRUE(test::showInFront(window));
    QString long_;
    for (int i = 0; i < 12; ++i) long_ += QStringLiteral("The folder /home/someone/.local/share cannot be written. ");
    auto* first = new Notification(&window, QStringLiteral("Copied"));
    first->showFor(60000);
    auto* second = new Notification(&window, long_);
    second->showFor(60000);
    auto* third = new Notification(&window, QStringLiteral("Pasted"));
    third->showFor(60000);
    QApplication::processEvents();
    const QRect inside = window.rect();
    for (const Notification* toast : {first, second, third}) {
        EXPECT_TRUE(inside.contains(toast->geometry())) << "clipped by the window";
    }
    EXPECT_FALSE(first->geometry().intersects(second->geometry())) << "drawn over each other";
    EXPECT_FALSE(second->geometry().intersects(third->geometry())) << "drawn over each other";
    EXPECT_LT(first->y(), second->y());
    EXPECT_LT(second->y(), third->y());
    // All of the long text is there, on several lines.
    const QLabel* label = second->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), long_);
    EXPECT_GT(second->height(), 2 * first->height());
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
}

// One event told by two parts (the browser and the editor both hear a folder renamed): the toast
// that says more stays, alone; things of their own each get a toast.
TEST(Notification, AToastThatRepeatsOrExtendsOneShownTakesItsPlace) {
    test::controlsApplication();
    const QString told = QStringLiteral("The folder a was renamed to b");
    const QString more = told + QStringLiteral(": the edits of its open images go with it");
    const QString other = QStringLiteral("Edits copied");
    const struct {
        const char* name;
        QStringList shown;
        bool firstClosed; // gone from the screen before the second comes, not yet deleted
        QStringList left;
    } cases[] = {
        {"the same twice", {told, told}, false, {told}},
        {"more after less", {told, more}, false, {more}},
        {"less after more", {more, told}, false, {more}},
        {"another thing", {told, other}, false, {told, other}},
        {"the same again once the first closed", {told, told}, true, {told}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.setGeometry(50, 50, 800, 600);
        ASSERT_TRUE(test::showInFront(window));
        for (const QString& text : c.shown) {
            const QList<Notification*> before = window.findChildren<Notification*>();
            if (c.firstClosed && !before.isEmpty()) before.front()->close();
            Notification::showOnce(&window, text, 60000);
        }
        QStringList left;
        for (const Notification* toast : window.findChildren<Notification*>()) {
            if (!toast->isHidden()) left << toast->text();
        }
        EXPECT_EQ(left, c.left);
    }
}

// A notice about what a part of the window shows (the editor's image) goes when that part is
// hidden (the editor closed, the browser back), whether it stays until closed or for a while; one
// about the whole window stays, and so does the part's own while the part is only shown again.
TEST(Notification, AToastThatGoesWithAPartOfTheWindowClosesWhenThePartIsHidden) {
    test::controlsApplication();
    QWidget window;
    window.setGeometry(50, 50, 800, 600);
    auto* editor = new QWidget(&window);
    editor->setGeometry(0, 0, 800, 600);
    ASSERT_TRUE(test::showInFront(window));
    const QString damaged = QStringLiteral("The file a.jpg is damaged");
    const QString passing = QStringLiteral("Edits copied to a.jpg");
    const QString notStored = QStringLiteral("Edits not stored");
    Notification::showOnce(&window, damaged, std::nullopt, editor);
    Notification::showOnce(&window, passing, 60000, editor);
    Notification::showOnce(&window, notStored, std::nullopt);
    // In the order made (each raises itself: the children's order is another).
    const auto shown = [&] {
        std::vector<std::string> texts;
        for (const QString& text : {damaged, passing, notStored}) {
            for (const Notification* toast : window.findChildren<Notification*>()) {
                if (!toast->isHidden() && toast->text() == text) texts.push_back(text.toStdString());
            }
        }
        return texts;
    };
    editor->show(); // already shown: nothing happens
    QApplication::processEvents();
    EXPECT_EQ(shown(), (std::vector{damaged.toStdString(), passing.toStdString(), notStored.toStdString()}));
    editor->hide();
    EXPECT_EQ(shown(), std::vector{notStored.toStdString()});
    editor->show();
    EXPECT_EQ(shown(), std::vector{notStored.toStdString()}) << "a notice of the part came back with it";
}

// Two things told at once (a folder renamed under the browser and under an open image): the second
// toast goes below the first instead of over it, and once the first is gone the next goes to the top.
TEST(Notification, AToastMadeWhileAnotherIsShownGoesBelowIt) {
    test::controlsApplication();
    QWidget window;
    window.setGeometry(50, 50, 1400, 700);
    ASSERT_TRUE(test::showInFront(window));
    QPointer<Notification> first = new Notification(&window, QStringLiteral("The folder was renamed"));
    first->showFor(60000);
    auto* second = new Notification(&window, QStringLiteral("Its edits go with it"));
    second->showFor(60000);
    QApplication::processEvents();
    EXPECT_EQ(first->y(), 100);
    EXPECT_GE(second->y(), first->geometry().bottom() + 1) << "the second toast covers the first";
    first->close();
    second->close();
    QApplication::processEvents();
    auto* third = new Notification(&window, QStringLiteral("Later"));
    third->showFor(60000);
    EXPECT_EQ(third->y(), 100);
    third->close();
}

// A passing toast over the browser's cells leaves them to be clicked.
TEST(Notification, AClickOnAToastGoesToWhatLiesBeneath) {
    test::controlsApplication();
    QWidget window;
    window.setGeometry(50, 50, 800, 600);
    auto* beneath = new QWidget(&window);
    beneath->setGeometry(window.rect());
    ASSERT_TRUE(test::showInFront(window));
    auto* toast = new Notification(&window, QStringLiteral("The catalog was set aside"));
    toast->showFor(60000);
    QApplication::processEvents();
    ASSERT_TRUE(toast->isVisible());
    EXPECT_EQ(window.childAt(toast->geometry().center()), beneath);
    toast->close();
}

TEST(Notification, StyledArialBoxClosedAndDeletedAfterItsTimeAndFade) {
    test::controlsApplication();
    QWidget window;
    window.resize(800, 600);
    ASSERT_TRUE(test::showInFront(window));
    QPointer<Notification> toast = new Notification(&window, QStringLiteral("Pasted"));
    EXPECT_TRUE(toast->styleSheet().contains(QStringLiteral("background-color: rgba(50, 50, 50, 200);")));
    EXPECT_TRUE(toast->testAttribute(Qt::WA_TranslucentBackground));
    const QLabel* label = toast->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->font().family(), QStringLiteral("Arial"));
    EXPECT_EQ(label->font().pointSize(), 12);
    EXPECT_EQ(label->alignment(), Qt::AlignCenter);

    QElapsedTimer clock;
    clock.start();
    toast->showFor(2000);
    EXPECT_TRUE(toast->isVisible());
    // Waits for the deletion, however late a loaded machine delivers the timers; the limit only
    // keeps a toast that never closes from hanging the run.
    while (!toast.isNull() && clock.elapsed() < 120000) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        if (!toast.isNull() && clock.elapsed() < 1900) {
            ASSERT_TRUE(toast->isVisible()) << clock.elapsed();
        }
    }
    EXPECT_TRUE(toast.isNull()) << "deleted once closed";
    // The fade-out starts at 2000 ms and lasts 300 ms; a coarse timer may fire a little early.
    EXPECT_GE(clock.elapsed(), 2200);
}

// The timeline by clocks the test holds, not the wall clock: the hide timer, started by the first
// paint, is a single shot of the time the toast was shown for; the fade-out then takes 300 ms of
// animation time: the toast is still open after 299 and closed and deleted at 300.
TEST(Notification, StaysItsTimeThenFadesOutOverThreeHundredMilliseconds) {
    test::controlsApplication();
    QWidget window;
    window.resize(800, 600);
    ASSERT_TRUE(test::showInFront(window));
    SteppedAnimationDriver animationTime;
    QPointer<Notification> toast = new Notification(&window, QStringLiteral("Pasted"));
    toast->showFor(2000);
    const QPointer<QTimer> hide = startedHideTimer(toast);
    ASSERT_FALSE(hide.isNull());
    EXPECT_TRUE(hide->isSingleShot());
    EXPECT_EQ(hide->interval(), 2000);
    hide->stop(); // the fade-out is started here, by the test
    animationTime.advanceBy(300); // the fade-in
    ASSERT_FALSE(toast.isNull());

    invoke(toast, "fadeOut");
    QApplication::processEvents();
    animationTime.advanceBy(299);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(toast.isNull()) << "closed before its fade-out ended";
    EXPECT_TRUE(toast->isVisible());
    animationTime.advanceBy(1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(toast.isNull()) << "still open when its fade-out ended";
    delete toast.data();
}

TEST(Notification, TheStoreShowsOneOverTheRegisteredMainWindow) {
    test::controlsApplication();
    MainWindow window;
    window.initialize();
    window.resize(1200, 800);
    ASSERT_TRUE(test::showInFront(window));
    // Asked for before or after the workspaces are built: shown over them.
    UIStateStore::instance().showNotification("Edits copied");
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.complete(); }, 120000));
    const QList<Notification*> toasts = window.findChildren<Notification*>();
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_TRUE(toasts[0]->isVisible());
    EXPECT_EQ(toasts[0]->findChild<QLabel*>()->text(), QStringLiteral("Edits copied"));
    EXPECT_EQ(toasts[0]->y(), 100);
    const QPointer<QTimer> hide = startedHideTimer(toasts[0]);
    ASSERT_FALSE(hide.isNull());
    EXPECT_EQ(hide->interval(), 2000) << "shown for two seconds";
}

// A notice that asks, put by the store before the workspaces are built: shown over them with a
// button per answer; a click on its text leaves it; a button runs its answer once and closes it;
// the close button closes it without an answer.
TEST(Notification, AQuestionStaysUntilAnsweredAndRunsOnlyTheAnswerPressed) {
    test::controlsApplication();
    MainWindow window;
    window.initialize();
    window.resize(1200, 800);
    ASSERT_TRUE(test::showInFront(window));
    std::vector<std::string> answered;
    const auto ask = [&](const std::string& text) {
        UIStateStore::instance().askInNotice(text, {{"Carry them here", [&, text] { answered.push_back(text); }},
                                                    {"Leave them", {}}});
    };
    ask("Carry the work of A?");
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.complete(); }, 120000));
    const auto shownQuestion = [&]() -> Notification* {
        for (Notification* notice : window.findChildren<Notification*>()) {
            if (notice->isVisible()) return notice;
        }
        return nullptr;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownQuestion() != nullptr; }));
    QPointer<Notification> question = shownQuestion();
    EXPECT_EQ(question->text(), QStringLiteral("Carry the work of A?"));
    const QList<QPushButton*> buttons = question->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[0]->text(), QStringLiteral("Carry them here"));
    EXPECT_EQ(buttons[1]->text(), QStringLiteral("Leave them"));
    ask("Carry the work of A?");
    QApplication::processEvents();
    EXPECT_EQ(window.findChildren<Notification*>().size(), 1) << "asked twice at once";

    QTest::mouseClick(question->findChild<QLabel*>(), Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_FALSE(question.isNull());
    EXPECT_TRUE(question->isVisible()) << "a click on the text answered nothing, yet closed the question";
    QTest::mouseClick(buttons[0], Qt::LeftButton);
    EXPECT_EQ(answered, std::vector<std::string>{"Carry the work of A?"});
    EXPECT_TRUE(question.isNull() || !question->isVisible());

    ask("Carry the work of B?");
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownQuestion() != nullptr; }));
    QPointer<Notification> second = shownQuestion();
    QTest::mouseClick(second->findChild<QToolButton*>(), Qt::LeftButton);
    EXPECT_TRUE(second.isNull() || !second->isVisible());
    EXPECT_EQ(answered.size(), 1u) << "closed, yet answered";
}

// Notices that stay until closed, over the editor: one about its image (it goes with the editor)
// and one about work not stored, and a question standing in the browser's row. The window
// minimised and restored (the window system hides and shows every part of it): each is still
// there, well past a passing notice's time, until the user closes it. Only hiding the editor
// itself takes the notice about its image. The image's notice went at the minimise.
TEST(Notification, NoticesThatStayUntilClosedOutliveAMinimisedWindow) {
    test::controlsApplication();
    MainWindow window;
    window.initialize();
    window.resize(1200, 800);
    ASSERT_TRUE(test::showInFront(window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.complete(); }, 120000));
    UIStateStore& store = UIStateStore::instance();
    store.switchToEditor();
    ASSERT_TRUE(window.editorWorkspace()->isVisible());
    const std::string damaged = "The file a.jpg is damaged";
    const std::string notKept = "Edits not stored";
    const std::string question = "Carry the work of A to B?";
    store.showNotification(damaged, NoticeKind::damagedFile);
    store.showNotification(notKept, NoticeKind::notKept);
    store.askInNotice(question, {{"Carry them here", {}}, {"Leave them", {}}});
    const auto standing = [&] {
        std::vector<std::string> texts;
        for (const Notification* notice : window.findChildren<Notification*>()) {
            if (!notice->isHidden()) texts.push_back(notice->text().toStdString());
        }
        std::sort(texts.begin(), texts.end());
        return texts;
    };
    const std::vector<std::string> all{question, notKept, damaged}; // sorted
    ASSERT_EQ(standing(), all);

    window.showMinimized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isMinimized(); }, 20000));
    QApplication::processEvents();
    EXPECT_EQ(standing(), all) << "a notice went while the window was minimised";
    window.showNormal();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.isMinimized() && window.editorWorkspace()->isVisible(); }, 20000));
    QTest::qWait(2500); // longer than a passing notice stays
    EXPECT_EQ(standing(), all) << "a notice went after the window was restored";

    store.switchToBrowser();
    QApplication::processEvents();
    EXPECT_EQ(standing(), (std::vector<std::string>{question, notKept})) << "the image's notice stayed without the editor";
    store.withdrawQuestion(question);
    QApplication::processEvents();
    EXPECT_EQ(standing(), std::vector<std::string>{notKept}) << "the question stayed once withdrawn";
}
