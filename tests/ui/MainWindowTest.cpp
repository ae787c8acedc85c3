// The real main window on the tests' private Xvfb (1920 x 1080, no window manager): initialisation
// and its completion 100 ms later, the workspace shown for each workspace name, the geometry kept
// in UIState, close requests in each workspace, dropped files, file-open requests collected for
// 500 ms, and what becoming active or inactive does.
#include "ui/MainWindow.h"

#include "app/BackgroundWork.h"
#include "app/ExitDeadline.h"
#include "app/ExitWait.h"
#include "app/Settings.h"
#include "app/UIStateStore.h"
#include "commands/Command.h"
#include "commands/CommandInfo.h"
#include "commands/CommandKeys.h"
#include "commands/CommandManager.h"
#include "commands/CommandRunQueue.h"
#include "catalog/BrowserModel.h"
#include "session/Document.h"
#include "session/EditorSession.h"
#include "ui/CommandHandlerLinks.h"
#include "ui/workspaces/BrowserWorkspace.h"
#include "ui/workspaces/EditorWorkspace.h"

#include "MainWindowXApplication.h"
#include "support/ConsoleCapture.h"
#include "support/TestEnvironment.h"

#include <QChildEvent>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QLayout>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <filesystem>
#include <functional>
#include <fstream>
#include <iostream>
#include <thread>

using namespace lumivant;
namespace fs = std::filesystem;

// The one environment of this test program (the preview's tests share it).
const auto* const xApplication = ::testing::AddGlobalTestEnvironment(new test::MainWindowXApplication);

namespace {

// What the window does after a turn of its loop, waited for on a machine however busy.
constexpr int kWaitMs = 60000;

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// The command under the key, registered here with no action when the tables have none.
commands::Command& commandFor(const std::string& key) {
    CommandContainer& registry = CommandManager::instance().registry();
    if (registry.commands().count(key) == 0) {
        registry.add(commands::CommandInfo{.key = key});
    }
    return *registry.commands().at(key);
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        UIState& ui = UIStateStore::instance().uiState();
        ui.workspace = workspaces::browser;
        ui.window = UIState::Window{};
        // What the window hands on is recorded instead of opened.
        applicationLinks = installedCommandHandlerLinks();
        CommandHandlerLinks recording = applicationLinks;
        recording.openFilesInEditor = [this](const std::vector<std::string>& paths) {
            opened.push_back(paths);
            openedAtMs.push_back(clock.elapsed());
        };
        installCommandHandlerLinks(recording);
        clock.start();
    }
    void TearDown() override { installCommandHandlerLinks(applicationLinks); }

    // Initialised, shown and complete (its workspaces built).
    std::unique_ptr<MainWindow> completeWindow() {
        auto window = std::make_unique<MainWindow>();
        window->initialize();
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        EXPECT_TRUE(QTest::qWaitFor([&] { return window->complete(); }, kWaitMs));
        QApplication::processEvents(); // the new central area is shown on the next turn
        return window;
    }

    void switchTo(const char* workspace) {
        UIStateStore::instance().uiState().workspace = workspace;
        UIStateStore::instance().publish();
    }

    CommandHandlerLinks applicationLinks;
    std::vector<std::vector<std::string>> opened;
    std::vector<qint64> openedAtMs;
    QElapsedTimer clock;
};

// A folder with a JPEG, a PNG and a text file.
struct Files {
    Files() : folder(test::makeTempDir("main-window")) {
        cv::imwrite((folder / "a.jpg").string(), cv::Mat(8, 8, CV_8UC3, cv::Scalar(10, 20, 30)));
        cv::imwrite((folder / "c.png").string(), cv::Mat(8, 8, CV_8UC3, cv::Scalar(10, 20, 30)));
        std::ofstream(folder / "b.txt") << "text";
        fs::create_directory(folder / "sub");
    }
    std::string operator()(const char* name) const { return (folder / name).string(); }
    fs::path folder;
};

// Calls `added` for each widget given to the window as a child.
class ChildAddedWatch : public QObject {
public:
    ChildAddedWatch(QWidget& window, std::function<void()> added) : window_(window), added_(std::move(added)) {
        window_.installEventFilter(this);
    }
    ~ChildAddedWatch() override { window_.removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &window_ && event->type() == QEvent::ChildAdded &&
            static_cast<QChildEvent*>(event)->child()->isWidgetType()) {
            added_();
        }
        return false;
    }

private:
    QWidget& window_;
    std::function<void()> added_;
};

TEST_F(MainWindowTest, InitializesShowsTheBrowserAndCompletesAHundredMillisecondsLater) {
    UIStateStore& store = UIStateStore::instance();
    store.uiState().editor.view.preview = false;
    test::ConsoleCapture console;
    MainWindow window;
    window.initialize();
    EXPECT_EQ(store.mainWindow, &window);
    EXPECT_NE(window.internalWinId(), 0u) << "the native window exists before the show";
    EXPECT_TRUE(store.uiState().editor.view.preview);
    EXPECT_EQ(window.browserWorkspace(), nullptr) << "built after 100 ms";
    EXPECT_EQ(window.geometry(), QRect(50, 50, 1820, 980)) << "no stored geometry";
    QElapsedTimer sinceInitialize;
    sinceInitialize.start();

    int published = 0;
    int publishedWithWorkspaces = 0;
    rx::Disposable counting = store.uiStateSubject().subscribe([&](const UIState&) {
        ++published;
        publishedWithWorkspaces += window.browserWorkspace() != nullptr;
    });
    // The completion starts by giving the window its central area: the moment it is due. Building
    // every workspace after that takes seconds on a loaded machine (the benchmark's business).
    qint64 startedAfter = -1;
    ChildAddedWatch centralArea(window, [&] {
        if (startedAfter < 0) startedAfter = sinceInitialize.elapsed();
    });
    window.show();
    EXPECT_TRUE(store.ready);
    EXPECT_EQ(published, 1) << "the show event publishes";
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return console.text().find("[Window] Initialized") != std::string::npos; }, kWaitMs));
    EXPECT_GE(startedAfter, 95);
    EXPECT_LT(startedAfter, 5000) << "due 100 ms after the initialisation, a few turns late on a busy machine";
    EXPECT_GE(publishedWithWorkspaces, 1) << "the completion publishes";
    const std::string log = console.text();
    EXPECT_LT(log.find("INFO [Window] Initialize "), log.find("INFO [Window] Initialized "));

    QApplication::processEvents(); // the new central area is shown on the next turn
    EXPECT_EQ(window.property("class").toString(), "mainWindow");
    EXPECT_GE(window.width(), 1200);
    EXPECT_GE(window.height(), 600);
    EXPECT_EQ(window.minimumSize(), QSize(1200, 600));
    EXPECT_TRUE(window.acceptDrops());
    QStringList menuTitles;
    for (const QAction* action : window.menuBar()->actions()) menuTitles << action->text();
    EXPECT_EQ(menuTitles, QStringList({"Edit", "View", "Tools"}));
    ASSERT_NE(window.editorWorkspace(), nullptr);
    EXPECT_TRUE(window.browserWorkspace()->isVisible());
    EXPECT_FALSE(window.editorWorkspace()->isVisible());
    EXPECT_EQ(window.centralWidget()->layout()->contentsMargins(), QMargins(0, 0, 0, 0));
    EXPECT_EQ(window.browserWorkspace()->parentWidget(), window.centralWidget());
    // The browser fills the central area.
    EXPECT_EQ(window.browserWorkspace()->size(), window.centralWidget()->size());

    QTest::qWait(100);
    const QRect frame = window.frameGeometry();
    const QImage shot = window.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage();
    const auto path = test::outputDir("ui_main_window") / "main-window.png";
    shot.save(QString::fromStdString(path.string()));
    std::cout << "screenshot: " << path.string() << std::endl;
    EXPECT_EQ(QColor(shot.pixel(shot.width() / 2, shot.height() / 2)), QColor(28, 28, 28)) << "the sheet's underlay";
}

TEST_F(MainWindowTest, EachWorkspaceNameShowsItsWorkspace) {
    const auto window = completeWindow();
    struct Case {
        const char* workspace;
        bool browser;
        bool editor;
    };
    for (const Case& c : {Case{workspaces::editor, false, true}, Case{workspaces::browser, true, false},
                          Case{workspaces::variants, false, false}, Case{workspaces::fullscreenPreview, true, false},
                          Case{"Unknown Workspace", false, false}}) {
        switchTo(c.workspace);
        EXPECT_EQ(window->browserWorkspace()->isVisible(), c.browser) << c.workspace;
        EXPECT_EQ(window->editorWorkspace()->isVisible(), c.editor) << c.workspace;
    }
    switchTo(workspaces::browser);
}

TEST_F(MainWindowTest, RestoresTheStoredRectangleOnlyWhenItFitsItsScreen) {
    ASSERT_EQ(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 1920, 1080));
    const QRect inset(50, 50, 1820, 980);
    struct Case {
        UIState::Window stored;
        QRect expected;
        const char* what;
    };
    for (const Case& c : {
             Case{{100, 100, 1400, 800, 0}, QRect(100, 100, 1400, 800), "fits screen 0"},
             Case{{0, 0, 1920, 1080, 0}, QRect(0, 0, 1920, 1080), "the whole area"},
             Case{{100, 100, 1400, 800, 2}, inset, "no screen 2"},
             Case{{100, 100, 1400, 800, -1}, inset, "never stored"},
             Case{{521, 100, 1400, 800, 0}, inset, "one pixel over the right edge"},
             Case{{100, -1, 1400, 800, 0}, inset, "one pixel over the top"},
             Case{{100, 100, 1400, 981, 0}, inset, "one pixel over the bottom"},
         }) {
        UIStateStore::instance().uiState().window = c.stored;
        MainWindow window;
        window.restoreGeometryFromUiState();
        EXPECT_EQ(window.geometry(), c.expected) << c.what;
    }
}

TEST_F(MainWindowTest, SavingWritesTheRectangleAndScreenWithoutPublishing) {
    const auto window = completeWindow();
    window->setGeometry(200, 150, 1300, 700);
    QApplication::processEvents();
    ASSERT_EQ(window->geometry(), QRect(200, 150, 1300, 700));
    int published = 0;
    rx::Disposable counting =
        UIStateStore::instance().uiStateSubject().subscribe([&](const UIState&) { ++published; });
    window->saveGeometryToUiState();
    const UIState::Window expected{200, 150, 1300, 700, 0};
    EXPECT_EQ(UIStateStore::instance().uiState().window, expected);
    EXPECT_EQ(published, 0);
}

TEST_F(MainWindowTest, CloseRequestsQuitInTheBrowserLeaveTheEditorAndWaitInThePreview) {
    const auto window = completeWindow();
    commands::Command& leaveEditor = commandFor(ck::editor::CloseEditor_Cancel);
    QSignalSpy leaving(&leaveEditor, &commands::Command::act);

    // The editor: the window stays and the editor is left through its command.
    switchTo(workspaces::editor);
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(QTest::qWaitFor([&] { return leaving.count() == 1; }, kWaitMs));
    QTest::qWait(150);
    EXPECT_EQ(leaving.count(), 1);
    EXPECT_TRUE(window->isVisible());

    // The full-screen preview: nothing at all.
    switchTo(workspaces::fullscreenPreview);
    {
        test::ConsoleCapture console;
        window->close();
        QTest::qWait(250);
        EXPECT_EQ(console.text().find("[Window] Close"), std::string::npos);
    }
    EXPECT_EQ(leaving.count(), 1);
    EXPECT_TRUE(window->isVisible());

    // The browser: two requests within 100 ms end the event loop once, with code 0.
    switchTo(workspaces::browser);
    window->setGeometry(300, 200, 1250, 650);
    test::ConsoleCapture console;
    QTimer::singleShot(0, window.get(), [&] {
        window->close();
        window->close();
    });
    QTimer guard; // ends the loop should the window not
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(3000);
    EXPECT_EQ(QApplication::exec(), 0);
    guard.stop();
    QTest::qWait(250);
    EXPECT_EQ(occurrences(console.text(), "INFO [Window] Close "), 1u) << console.text();
    const UIState::Window saved{300, 200, 1250, 650, 0};
    EXPECT_EQ(UIStateStore::instance().uiState().window, saved) << "the geometry is saved on quitting";
}

// A close request while a question is up over the editor is kept: answered once the question is
// gone and the editor left, it quits (answered at once, it ran the editor's Close a second time or
// nothing at all). One made before the workspaces exist quits before they are built.
TEST_F(MainWindowTest, ACloseRequestMadeBetweenStatesIsKeptUntilTheWindowSettles) {
    const auto window = completeWindow();
    commands::Command& leaveEditor = commandFor(ck::editor::CloseEditor_Cancel);
    QSignalSpy leaving(&leaveEditor, &commands::Command::act);
    switchTo(workspaces::editor);
    int code = -1;
    QTimer::singleShot(0, window.get(), [&] {
        QDialog question(window.get());
        question.setModal(true);
        QTimer::singleShot(0, &question, [&] {
            window->close();
            QTimer::singleShot(4 * MainWindow::kCloseDelayMs, &question, [&] {
                EXPECT_TRUE(window->closeRequestKept()) << "answered while the question was up";
                EXPECT_EQ(leaving.count(), 0);
                switchTo(workspaces::browser); // the question's answer left the editor
                question.accept();
            });
        });
        question.exec();
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(kWaitMs);
    code = QApplication::exec();
    EXPECT_EQ(code, 0) << "the kept request did not quit once the window settled";
    EXPECT_EQ(leaving.count(), 0);
    EXPECT_FALSE(window->closeRequestKept());

    // Before completion: the loop ends before the workspaces are built.
    auto early = std::make_unique<MainWindow>();
    early->initialize();
    early->show();
    QTimer::singleShot(0, early.get(), [&] { early->close(); });
    guard.start(kWaitMs);
    EXPECT_EQ(QApplication::exec(), 0);
    guard.stop();
    EXPECT_EQ(early->browserWorkspace(), nullptr) << "the workspaces were built for a program that quits";
    EXPECT_FALSE(early->complete());
}

// A close request kept while "Save changes?" is up, weighed (as its timer may) in the moment
// after the question was answered and before the run that asked it has left the editor: the
// window is still on its way, the request is kept, and it quits once the editor is left.
// Answered then by the workspace the window still showed, it ran the editor's Close in the
// browser, which did nothing, and the request was lost.
TEST_F(MainWindowTest, ACloseRequestWeighedRightAfterTheQuestionWaitsUntilTheEditorIsLeft) {
    const auto window = completeWindow();
    commands::Command& leaveEditor = commandFor(ck::editor::CloseEditor_Cancel);
    QSignalSpy leaving(&leaveEditor, &commands::Command::act);
    switchTo(workspaces::editor);
    bool keptPastTheQuestion = false;
    // A run that asks a question and leaves the editor with the answer, as the editor's Close does.
    CommandRunQueue::instance().ask(window.get(), [&] {
        QDialog question(window.get());
        question.setModal(true);
        QTimer::singleShot(0, &question, [&] {
            window->close();
            question.accept();
        });
        question.exec();
        window->timer_CloseWindowRequest();
        keptPastTheQuestion = window->closeRequestKept();
        switchTo(workspaces::browser);
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(kWaitMs);
    EXPECT_EQ(QApplication::exec(), 0) << "the request was lost";
    EXPECT_TRUE(keptPastTheQuestion) << "answered before the run that asked the question returned";
    EXPECT_EQ(leaving.count(), 0) << "the editor's Close was run a second time";
}

// A request answered by leaving the editor, the editor then left before its Close is made: the
// Close does nothing, and the request is weighed again where the window now is (it quits in the
// browser) instead of being lost.
TEST_F(MainWindowTest, ARequestWhoseCloseFindsTheEditorLeftIsWeighedAgain) {
    const auto window = completeWindow();
    commands::Command& leaveEditor = commandFor(ck::editor::CloseEditor_Cancel);
    QSignalSpy leaving(&leaveEditor, &commands::Command::act);
    switchTo(workspaces::editor);
    window->close();
    window->timer_CloseWindowRequest();
    ASSERT_FALSE(window->closeRequestKept()) << "not answered by leaving the editor";
    switchTo(workspaces::browser);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(kWaitMs);
    EXPECT_EQ(QApplication::exec(), 0) << "the request was lost";
    EXPECT_EQ(leaving.count(), 1);
}

// A close kept behind "Save changes?" for 3 s and then answered by quitting: the exit's deadline
// runs from the quit, so its waits still have their time and the work still running is waited for
// (run from the request, it had run out while the question was up).
TEST_F(MainWindowTest, AQuitKeptBehindAQuestionForThreeSecondsStillWaitsForTheWork) {
    const auto window = completeWindow();
    switchTo(workspaces::editor);
    QTimer::singleShot(0, window.get(), [&] {
        QDialog question(window.get());
        question.setModal(true);
        QTimer::singleShot(0, &question, [&] { window->close(); });
        QTimer::singleShot(3000, &question, [&] {
            switchTo(workspaces::browser); // the question's answer left the editor
            question.accept();
        });
        question.exec();
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(kWaitMs);
    ASSERT_EQ(QApplication::exec(), 0);
    BackgroundWork::program().start("[Test] the last render", [](std::stop_token) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    });
    EXPECT_GT(exitTimeLeft(exitWaitsEnd()), std::chrono::milliseconds(0)) << "no time left for the exit's waits";
    EXPECT_TRUE(waitForBackgroundWorkBeforeExit()) << "the work still running was not waited for";
}

TEST_F(MainWindowTest, DropsOfImageFilesOpenOnlyTheImagesAndOnlyInTheBrowser) {
    const auto window = completeWindow();
    const Files files;
    const QUrl web(QStringLiteral("http://example.com/a.jpg"));
    const auto local = [&](const char* name) { return QUrl::fromLocalFile(QString::fromStdString(files(name))); };
    struct Case {
        QList<QUrl> urls;
        bool accepted;
        std::vector<std::string> handedOn;
        const char* what;
    };
    const std::vector<Case> cases = {
        {{local("sub")}, false, {}, "a folder alone"},
        {{local("b.txt")}, false, {}, "a text file alone"},
        {{web}, false, {}, "a web address"},
        {{}, false, {}, "no URLs"},
        {{local("missing.jpg")}, false, {}, "a missing image"},
        {{local("b.txt"), local("a.jpg")}, true, {files("a.jpg")}, "text and JPEG"},
        {{web, local("c.png"), local("sub"), local("a.jpg")}, true, {files("c.png"), files("a.jpg")}, "mixed"},
    };
    for (const char* workspace : {workspaces::browser, workspaces::editor, workspaces::fullscreenPreview}) {
        switchTo(workspace);
        const bool inBrowser = workspace == std::string(workspaces::browser);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(workspace) + ": " + c.what);
            QMimeData data;
            data.setUrls(c.urls);
            QDragEnterEvent enter(QPoint(600, 400), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            enter.setAccepted(false);
            QApplication::sendEvent(window.get(), &enter);
            EXPECT_EQ(enter.isAccepted(), inBrowser && c.accepted);
            QDropEvent drop(QPointF(600, 400), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(window.get(), &drop);
            if (inBrowser && !c.handedOn.empty()) {
                ASSERT_EQ(opened.size(), 1u);
                EXPECT_EQ(opened.front(), c.handedOn);
            } else {
                EXPECT_TRUE(opened.empty());
            }
            opened.clear();
        }
    }

    // Entered in the browser, dropped after the editor came up: ignored.
    switchTo(workspaces::browser);
    QMimeData data;
    data.setUrls({local("a.jpg")});
    QDragEnterEvent enter(QPoint(600, 400), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    switchTo(workspaces::editor);
    QDropEvent drop(QPointF(600, 400), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &drop);
    EXPECT_FALSE(drop.isAccepted());
    EXPECT_TRUE(opened.empty());
    switchTo(workspaces::browser);
}

TEST_F(MainWindowTest, FileOpenRequestsAreCollectedUntilHalfASecondPasses) {
    const auto window = completeWindow();
    const Files files;
    clock.restart();
    window->acceptCommandLine(files("a.jpg"));
    QTimer::singleShot(200, window.get(), [&] {
        window->acceptCommandLine(files("missing.jpg"));
        window->acceptCommandLine(files("b.txt"));
    });
    QTimer::singleShot(400, window.get(), [&] { window->acceptCommandLine(files("c.png")); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.empty(); }, kWaitMs));
    QTest::qWait(700);
    ASSERT_EQ(opened.size(), 1u) << "one hand-off for the burst";
    EXPECT_EQ(opened.front(), (std::vector<std::string>{files("a.jpg"), files("c.png")}));
    // The last request comes at 400 ms; the coarse 500-ms collection timer may fire up to 5 % early
    // (and, on a busy machine, any time later).
    EXPECT_GE(openedAtMs.front(), 855);
    EXPECT_LT(openedAtMs.front(), kWaitMs);
    EXPECT_TRUE(window->pendingPaths().empty());

    // Queued while the editor is shown: dropped when the time runs out.
    opened.clear();
    switchTo(workspaces::editor);
    window->acceptCommandLine(files("a.jpg"));
    EXPECT_EQ(window->pendingPaths().size(), 1u);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->pendingPaths().empty(); }, kWaitMs));
    switchTo(workspaces::browser);
    QTest::qWait(700);
    EXPECT_TRUE(opened.empty());
}

TEST_F(MainWindowTest, FileOpenRequestsBeforeCompletionAreHandled) {
    const Files files;
    MainWindow window;
    window.initialize();
    window.acceptCommandLine(files("c.png"));
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.empty(); }, kWaitMs));
    EXPECT_EQ(opened.front(), std::vector<std::string>{files("c.png")});
}

TEST_F(MainWindowTest, LeavingTheApplicationDropsHeldKeysAndComingBackRefreshesTheBrowser) {
    const auto window = completeWindow();
    UIStateStore& store = UIStateStore::instance();
    CommandManager& manager = CommandManager::instance();
    QSignalSpy refreshed(&commandFor(ck::browser::grid::RefreshBrowserImages), &commands::Command::act);
    int published = 0;
    rx::Disposable counting = store.uiStateSubject().subscribe([&](const UIState&) { ++published; });
    const auto changeState = [&](Qt::ApplicationState state) {
        ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), "onApplicationStateChanged", Qt::DirectConnection,
                                              Q_ARG(Qt::ApplicationState, state)));
    };
    struct Case {
        const char* workspace;
        Qt::ApplicationState state;
        int refreshes;
    };
    for (const Case& c : {Case{workspaces::browser, Qt::ApplicationInactive, 0},
                          Case{workspaces::browser, Qt::ApplicationHidden, 0},
                          Case{workspaces::editor, Qt::ApplicationSuspended, 0},
                          Case{workspaces::browser, Qt::ApplicationActive, 1},
                          Case{workspaces::editor, Qt::ApplicationActive, 0}}) {
        SCOPED_TRACE(std::string(c.workspace) + " " + std::to_string(int(c.state)));
        switchTo(c.workspace);
        manager.handleKeyEvent(Qt::Key_Control, QEvent::KeyPress);
        ASSERT_FALSE(manager.heldModifiers().empty());
        store.uiState().editor.view.previewOriginal = true;
        published = 0;
        refreshed.clear();
        changeState(c.state);
        // A command runs on a later turn of the loop; the count is checked below either way.
        (void)QTest::qWaitFor([&] { return refreshed.count() > 0; }, c.refreshes > 0 ? kWaitMs : 100);
        EXPECT_TRUE(manager.heldModifiers().empty());
        EXPECT_FALSE(store.uiState().editor.view.previewOriginal);
        EXPECT_EQ(published, 1);
        EXPECT_EQ(refreshed.count(), c.refreshes);
    }
    switchTo(workspaces::browser);
}

TEST_F(MainWindowTest, DroppedAndRequestedFilesOpenInTheEditorWithTheirFolderShown) {
    installCommandHandlerLinks(applicationLinks); // the application's own opening
    const auto window = completeWindow();
    const Files files;
    const Files elsewhere;
    EditorSession& session = EditorSession::instance();
    const auto leaveEditor = [&] {
        session.closeSession(false);
        switchTo(workspaces::browser);
    };
    const auto documentPaths = [&] {
        std::vector<std::string> paths;
        for (const Document& document : session.documents()) paths.push_back(document.path);
        return paths;
    };

    // A drop: the JPEG and the other folder's PNG open; the browser shows the JPEG's folder with it selected.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(files("b.txt"))),
                  QUrl::fromLocalFile(QString::fromStdString(files("a.jpg"))),
                  QUrl::fromLocalFile(QString::fromStdString(elsewhere("c.png")))});
    QDragEnterEvent enter(QPoint(600, 400), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &enter); // a drop follows its drag's entry
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(600, 400), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &drop);
    EXPECT_EQ(UIStateStore::instance().uiState().workspace, workspaces::editor);
    EXPECT_TRUE(window->editorWorkspace()->isVisible());
    EXPECT_FALSE(window->browserWorkspace()->isVisible());
    EXPECT_EQ(documentPaths(), (std::vector<std::string>{files("a.jpg"), elsewhere("c.png")}));
    EXPECT_EQ(UIStateStore::instance().uiState().browser.directory.current, files.folder.string());
    EXPECT_EQ(BrowserModel::instance().selectedItems(), std::vector<std::string>{files("a.jpg")});
    leaveEditor();

    // File-open requests: the supported ones that exist, together.
    window->acceptCommandLine(files("c.png"));
    window->acceptCommandLine(files("missing.jpg"));
    window->acceptCommandLine(files("a.jpg"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.documentCount() > 0; }, 15000));
    EXPECT_EQ(documentPaths(), (std::vector<std::string>{files("c.png"), files("a.jpg")}));
    EXPECT_EQ(UIStateStore::instance().uiState().workspace, workspaces::editor);
    leaveEditor();
}

TEST_F(MainWindowTest, DestructionIsLogged) {
    test::ConsoleCapture console;
    { MainWindow window; }
    EXPECT_NE(console.text().find("INFO [Window] Destroyed window"), std::string::npos);
}

} // namespace
