// The toast over a real parent window: its place, that it follows a move but not a resize, that
// it closes and goes after its time, and that the UI state store shows one over the main window
// once its workspaces are built.
#include "ui/MainWindow.h"
#include "ui/Notification.h"

#include "app/UIStateStore.h"

#include "ControlsTestSupport.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

using namespace lumivant;

namespace {

void invoke(Notification* toast, const char* slot) { QMetaObject::invokeMethod(toast, slot); }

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

TEST(Notification, TheStoreShowsOneOverTheRegisteredMainWindow) {
    test::controlsApplication();
    MainWindow window;
    window.initialize();
    window.resize(1200, 800);
    ASSERT_TRUE(test::showInFront(window));
    // Asked for before or after the workspaces are built: shown over them.
    UIStateStore::instance().showNotification("Edits copied");
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.editorWorkspace() != nullptr; }));
    const QList<Notification*> toasts = window.findChildren<Notification*>();
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_TRUE(toasts[0]->isVisible());
    EXPECT_EQ(toasts[0]->findChild<QLabel*>()->text(), QStringLiteral("Edits copied"));
    EXPECT_EQ(toasts[0]->y(), 100);
}
