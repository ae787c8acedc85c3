// Toasts over the real main window on the tests' private Xvfb (1920 x 1080), as the X server has
// them on screen: the command tables' notifications in the browser and in the editor workspace,
// one asked for while the GUI thread is busy, and the damaged-catalog warning of start-up. Each is
// sampled half a second after its first paint and when its fade-out starts (box, border and text
// on screen), and once it has gone (nothing left); the warning, which stays until closed, after a
// passing toast's time. Pictures kept in test-output/ui_window_notifications.
#include "ui/MainWindow.h"
#include "ui/Notification.h"

#include "app/UIStateStore.h"
#include "catalog/ClosedCatalogNotice.h"
#include "commands/CommandKeys.h"
#include "commands/CommandManager.h"
#include "session/EditorSession.h"
#include "ui/CommandHandlerLinks.h"
#include "ui/views/EditorImageView.h"
#include "ui/workspaces/ClientPanel.h"
#include "ui/workspaces/EditorWorkspace.h"
#include "ui/workspaces/PreviewPanel.h"

#include "MainWindowXApplication.h"
#include "PictureCompare.h"
#include "XvfbScreens.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QChildEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QPaintEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

using namespace lumivant;
namespace fs = std::filesystem;

const auto* const xApplication = ::testing::AddGlobalTestEnvironment(new test::MainWindowXApplication);

namespace {

constexpr int kLoadWaitMs = 120000; // renders on a shared, busy machine
constexpr int kToastMs = 2000;      // every notification's time
const char* const kFolder = "ui_window_notifications";

// The whole window as the X server has it now.
QImage grab(QWidget& window) {
    const QRect frame = window.geometry();
    return window.screen()
        ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

void save(const QImage& image, const std::string& name) {
    image.save(QString::fromStdString((test::outputDir(kFolder) / (name + ".png")).string()));
}

// What the screen showed of one toast.
struct ToastPictures {
    QRect box;                 // the toast in window coordinates
    QImage half;               // 500 ms after its first paint
    QImage end;                // when its fade-out starts
    QImage gone;               // after it closed and the window repainted
    qint64 endAfterPaint = -1; // ms from the first paint to the fade-out
    int made = 0;              // toasts made over the window while watched
};

// Watches the window for the toasts made over it, the first paint of the first one, and, once it
// has closed, the window's widgets painting where it was.
class ToastWatch : public QObject {
public:
    explicit ToastWatch(QWidget& window) : window_(window) { qApp->installEventFilter(this); }
    ~ToastWatch() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Polished once made (when added, the child is not yet a toast but its base).
        if (watched == &window_ && event->type() == QEvent::ChildPolished) {
            if (auto* toast = dynamic_cast<Notification*>(static_cast<QChildEvent*>(event)->child())) {
                ++made;
                if (first.isNull()) {
                    first = toast;
                    box = toast->geometry();
                    QObject::connect(toast, &QObject::destroyed, this, [this] { closed = true; });
                }
            }
        } else if (event->type() == QEvent::Paint) {
            if (watched == first.data()) {
                box = first->geometry();
                if (!sincePaint.isValid()) sincePaint.start();
            } else if (closed && watched->isWidgetType()) {
                auto* widget = static_cast<QWidget*>(watched);
                const QRect painted = static_cast<QPaintEvent*>(event)->rect();
                if (widget->window() == &window_ &&
                    QRect(widget->mapTo(&window_, painted.topLeft()), painted.size()).intersects(box))
                    repaintedBeneath = true;
            }
        }
        return false;
    }

    QWidget& window_;
    QPointer<Notification> first;
    QRect box;
    QElapsedTimer sincePaint;
    int made = 0;
    bool closed = false;
    bool repaintedBeneath = false;
};

// Runs `trigger` and takes the toast's pictures at its moments; the toast must come within the
// wait for renders.
ToastPictures watchToast(QWidget& window, const std::function<void()>& trigger, const std::string& name) {
    ToastPictures pictures;
    ToastWatch watch(window);
    trigger();
    EXPECT_TRUE(test::pumpUntil([&] { return watch.sincePaint.isValid(); }, std::chrono::milliseconds(kLoadWaitMs)))
        << name << ": no toast painted";
    if (watch.first.isNull()) return pictures;
    QPointer<Notification> toast = watch.first;
    pictures.box = toast->geometry();
    auto* hideTimer = toast->findChild<QTimer*>();
    EXPECT_NE(hideTimer, nullptr);
    if (hideTimer != nullptr) {
        QObject::connect(hideTimer, &QTimer::timeout, toast, [&] {
            pictures.endAfterPaint = watch.sincePaint.elapsed();
            pictures.end = grab(window);
        });
    }
    test::pumpUntil([&] { return toast.isNull() || watch.sincePaint.elapsed() >= 500; });
    if (!toast.isNull() && pictures.end.isNull()) pictures.half = grab(window);
    EXPECT_TRUE(test::pumpUntil([&] { return toast.isNull(); })) << name << ": the toast never closed";
    // The window repainted where it was: painted and flushed to the server in the same turn.
    EXPECT_TRUE(test::pumpUntil([&] { return watch.repaintedBeneath; }, std::chrono::milliseconds(kLoadWaitMs)))
        << name << ": nothing was painted where the toast was";
    QCoreApplication::processEvents();
    pictures.gone = grab(window);
    pictures.made = watch.made;
    for (const auto& [picture, moment] : {std::pair{&pictures.half, "half"}, {&pictures.end, "end"}, {&pictures.gone, "gone"}}) {
        if (!picture->isNull()) save(*picture, name + "-" + moment);
    }
    return pictures;
}

// The toast as the user must see it: the white border on its left and top edge, the
// translucent grey box over what lies beneath, white text inside.
void expectToastOnScreen(const QImage& shot, const QImage& beneath, const QRect& box, const std::string& what) {
    ASSERT_FALSE(shot.isNull()) << what << ": not on screen at that moment";
    EXPECT_LE(test::nearest(shot, QRect(box.left(), box.center().y(), 3, 1), Qt::white), 8) << what << ": left border";
    EXPECT_LE(test::nearest(shot, QRect(box.center().x(), box.top(), 1, 3), Qt::white), 8) << what << ": top border";
    const QPoint inside(box.left() + 5, box.center().y());
    const QColor fill(shot.pixel(inside));
    const QColor under(beneath.pixel(inside));
    // rgba(50, 50, 50, 200) over the pixel beneath. The picture beneath may still change while the
    // toast is up (the editor's view showing a later render); then the box must still be that grey
    // over some colour: each channel between 50·200/255 and (50·200 + 255·55)/255.
    const auto over = [](int beneathChannel) { return (50 * 200 + beneathChannel * 55) / 255; };
    const bool overTheSettledPicture =
        std::abs(fill.red() - over(under.red())) <= 4 && std::abs(fill.green() - over(under.green())) <= 4;
    if (!overTheSettledPicture) {
        for (const int channel : {fill.red(), fill.green(), fill.blue()}) {
            EXPECT_GE(channel, over(0) - 4) << what << ": the grey box";
            EXPECT_LE(channel, over(255) + 4) << what << ": the grey box";
        }
        EXPECT_LE(std::abs(fill.red() - fill.green()) + std::abs(fill.green() - fill.blue()), 24)
            << what << ": the grey box";
    }
    int white = 0;
    const QRect text = box.adjusted(10, 10, -10, -10);
    for (int y = text.top(); y <= text.bottom(); ++y)
        for (int x = text.left(); x <= text.right(); ++x)
            if (test::nearest(shot, QRect(x, y, 1, 1), Qt::white) <= 40) ++white;
    EXPECT_GE(white, 30) << what << ": the text";
}

// Nothing of the toast is left: its rectangle shows what was there before it. The editor's picture
// may still change beneath (a later render arriving after the toast went); then no pixel may look
// like the toast's grey over what lies beneath, and no text may be left.
void expectGone(const QImage& gone, const QImage& beneath, const QRect& box, const std::string& what) {
    const auto over = [](int beneathChannel) { return (50 * 200 + beneathChannel * 55) / 255; };
    int worst = 0;
    int toastGrey = 0;
    int newWhite = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor a(gone.pixel(x, y)), b(beneath.pixel(x, y));
            const int difference = std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                             std::abs(a.blue() - b.blue())});
            worst = std::max(worst, difference);
            if (difference <= 8)
                continue;
            if (std::abs(a.red() - over(b.red())) <= 4 && std::abs(a.green() - over(b.green())) <= 4 &&
                std::abs(a.blue() - over(b.blue())) <= 4)
                ++toastGrey;
            if (test::nearest(gone, QRect(x, y, 1, 1), Qt::white) <= 40 &&
                test::nearest(beneath, QRect(x, y, 1, 1), Qt::white) > 40)
                ++newWhite;
        }
    if (worst <= 8)
        return;
    EXPECT_LE(toastGrey, box.width() * box.height() / 100) << what << ": the toast's grey is left where it was";
    EXPECT_LT(newWhite, 30) << what << ": the toast's text is left where it was";
}

void expectWholeToast(QWidget& window, const QImage& beneath, const ToastPictures& pictures, const std::string& what) {
    EXPECT_EQ(pictures.made, 1) << what;
    EXPECT_EQ(pictures.box.top(), 100) << what;
    EXPECT_EQ(pictures.box.left(), (window.width() - pictures.box.width()) / 2) << what;
    expectToastOnScreen(pictures.half, beneath, pictures.box, what + " at 0.5 s");
    expectToastOnScreen(pictures.end, beneath, pictures.box, what + " at its end");
    EXPECT_GE(pictures.endAfterPaint, kToastMs - 5) << what << ": on screen for its full time";
    expectGone(pictures.gone, beneath, pictures.box, what);
}

class WindowNotifications : public ::testing::Test {
protected:
    void SetUp() override {
        UIState& ui = UIStateStore::instance().uiState();
        ui.workspace = workspaces::browser;
        ui.window = UIState::Window{0, 0, 1600, 900, 0};
        window = std::make_unique<MainWindow>();
        window->initialize();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->complete(); }, 120000));
        QApplication::processEvents();
    }
    void TearDown() override {
        EditorSession::instance().clearDocuments();
        UIStateStore::instance().uiState().workspace = workspaces::browser;
        window.reset();
    }

    // The window once nothing changes on it any more.
    QImage settled() {
        test::pumpFor(std::chrono::milliseconds(400));
        return grab(*window);
    }

    std::unique_ptr<MainWindow> window;
};

} // namespace

TEST_F(WindowNotifications, TheCommandsNotificationsInBothWorkspaces) {
    struct Case {
        const char* name;
        const char* command; // run through the command manager; null: the text shown as a command shows it
        const char* text;
    };
    const Case browserCases[]{{"browser-copied", nullptr, "Edits copied"},
                              {"browser-pasted", nullptr, "Edits pasted"},
                              {"browser-preset-saved", nullptr, "Preset saved"}};
    const QImage browserBeneath = settled();
    for (const Case& c : browserCases) {
        SCOPED_TRACE(c.name);
        const ToastPictures pictures =
            watchToast(*window, [&] { UIStateStore::instance().showNotification(c.text); }, c.name);
        expectWholeToast(*window, browserBeneath, pictures, c.name);
    }

    const fs::path folder = test::makeTempDir("notifications");
    links::openFilesInEditor({test::writeTestJpeg(folder, "one.jpg", 900, 600)});
    ASSERT_EQ(UIStateStore::instance().uiState().workspace, workspaces::editor);
    EditorImageView& view = *window->editorWorkspace()->clientPanel()->previewPanel()->imageView();
    ASSERT_TRUE(test::pumpUntil([&] { return !view.fullProcessedImage().isNull() && !view.isBusy(); },
                                std::chrono::milliseconds(kLoadWaitMs)));
    const Case editorCases[]{{"editor-snapshot", ck::editor::tools::AddSnapshot, "Snapshot saved"},
                             {"editor-copied", ck::editor::clip::CopyCurrentEdits, "Edits copied"}};
    for (const Case& c : editorCases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> texts;
        rx::Disposable listening = UIStateStore::instance().textSubject().subscribe(
            [&texts](const std::string& text) { texts.push_back(text); });
        const ToastPictures pictures = watchToast(
            *window, [&] { CommandManager::instance().execute(c.command, CommandArgs{}); }, c.name);
        EXPECT_EQ(texts, std::vector<std::string>{c.text});
        // The command may change the window (the snapshot list gains a cell): what lies beneath
        // the toast is the window once it has settled.
        expectWholeToast(*window, settled(), pictures, c.name);
    }
}

// The GUI thread busy for longer than the toast's time right after asking for it (a large image
// being stored): the toast still gets its whole time on screen.
TEST_F(WindowNotifications, ABusyGuiThreadDoesNotEatTheToastsTime) {
    const QImage beneath = settled();
    const ToastPictures pictures = watchToast(
        *window,
        [] {
            UIStateStore::instance().showNotification("Edits pasted");
            std::this_thread::sleep_for(std::chrono::milliseconds(kToastMs + 500));
        },
        "busy-gui-thread");
    expectWholeToast(*window, beneath, pictures, "busy GUI thread");
}

// Start-up with a catalog that cannot be opened: the catalog reports before the main window is
// shown, as the application object's start-up does; the warning shows over the window built and
// painted, once, and stays past the time of a passing toast until the user closes it with its
// close button (nothing else says it again).
TEST(WindowNotificationsAtStartUp, TheDamagedCatalogWarningShowsOverThePaintedWindowOnceUntilClosed) {
    UIState& ui = UIStateStore::instance().uiState();
    ui.workspace = workspaces::browser;
    ui.window = UIState::Window{0, 0, 1600, 900, 0};
    const std::string database = "/home/user/.local/share/lumivant/catalog/v1/catalog.db";
    MainWindow window;
    ToastWatch watch(window);
    reportClosedCatalog(database, "file is not a database");
    window.initialize();
    window.show();
    ASSERT_TRUE(test::pumpUntil([&] { return watch.sincePaint.isValid(); }, std::chrono::milliseconds(kLoadWaitMs)))
        << "no warning painted";
    ASSERT_NE(window.editorWorkspace(), nullptr);
    test::pumpUntil([&] { return watch.first.isNull() || watch.sincePaint.elapsed() >= kToastMs + 1000; });
    ASSERT_FALSE(watch.first.isNull()) << "the warning went before it was closed";
    const QImage stays = grab(window);
    save(stays, "damaged-catalog-stays");
    const QRect box = watch.first->geometry();
    auto* close = watch.first->findChild<QToolButton*>();
    ASSERT_NE(close, nullptr) << "no close button";
    close->click(); // (through the window system in the program rows)
    // Closed, it deletes itself: the deletion the event loop would make at its next turn.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.first.isNull()) << "the close button left it";
    EXPECT_TRUE(test::pumpUntil([&] { return watch.repaintedBeneath; }, std::chrono::milliseconds(kLoadWaitMs)));
    // Beneath: the whole window painted again now, which leaves nothing of a toast.
    window.repaint();
    QCoreApplication::processEvents();
    const QImage beneath = grab(window);
    EXPECT_EQ(watch.made, 1) << "exactly once";
    EXPECT_EQ(box.top(), 100);
    expectToastOnScreen(stays, beneath, box, "damaged catalog after a passing toast's time");
    EXPECT_TRUE(window.findChildren<Notification*>().isEmpty()) << "exactly once";
}
