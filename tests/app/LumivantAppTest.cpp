// The application object: its construction runs the start-up sequence, its event delivery routes
// file-open requests, tooltips, clicks and keys and never lets an exception through.
#include "app/ExitWait.h"
#include "app/LumivantApp.h"
#include "app/Paths.h"
#include "app/PopupKeyGuard.h"
#include "app/Settings.h"
#include "app/UIStateStore.h"
#include "commands/Command.h"
#include "commands/CommandManager.h"
#include "imaging/StoredEditLookup.h"
#include "state/EditSettings.h"
#include "ui/MainWindow.h"
#include "ui/widgets/ComboBox.h"
#include "ui/widgets/TextEdit.h"

#include "SettingsTestSupport.h"
#include "support/TestApplication.h"

#include <QFileOpenEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace lumivant;

namespace {

std::vector<std::string>& messages() {
    static std::vector<std::string> seen;
    return seen;
}

void recordMessage(QtMsgType, const QMessageLogContext&, const QString& text) {
    messages().push_back(text.toStdString());
}

bool sawMessage(const std::string& part) {
    for (const std::string& message : messages()) {
        if (message.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Counts the key events and tooltips it receives; throws on F12. Notes key presses and clicks in
// `seen` when given.
class Receiver : public QLineEdit {
public:
    int keyPresses = 0;
    int toolTips = 0;
    std::vector<std::string>* seen = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        ++keyPresses;
        if (seen != nullptr) seen->push_back("key");
        if (event->key() == Qt::Key_F12) {
            throw std::runtime_error("receiver failed");
        }
        QLineEdit::keyPressEvent(event);
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (seen != nullptr) seen->push_back("click");
        QLineEdit::mousePressEvent(event);
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        if (seen != nullptr) seen->push_back("double click");
        QLineEdit::mouseDoubleClickEvent(event);
    }
    void wheelEvent(QWheelEvent* event) override {
        if (seen != nullptr) seen->push_back("wheel");
        QLineEdit::wheelEvent(event);
    }
    bool event(QEvent* event) override {
        if (event->type() == QEvent::ToolTip) {
            ++toolTips;
        }
        return QLineEdit::event(event);
    }
};

class LumivantAppTest : public test::DataHomeTest {
protected:
    void SetUp() override {
        DataHomeTest::SetUp();
        const auto appData = dataHome / "lumivant" / "com.lumivant.desktop";
        std::filesystem::create_directories(appData);
        test::writeText(appData / "lifecycle.json", lifecycleBefore());
        // No update request may leave the machine.
        Settings::instance().system.checkForUpdatesAutomatically = false;
        testing::internal::CaptureStdout();
        app = test::makeTestApplication<LumivantApp>("lumivant-app-test");
        constructionLog = testing::internal::GetCapturedStdout();
        qInstallMessageHandler(recordMessage);
    }
    // A lifecycle file of an older version, which start-up must overwrite.
    virtual std::string lifecycleBefore() const {
        return R"({"lumivant lifecycle":{"cereal_class_version":0,"version number":"0.9.0","version suffix":""}})";
    }
    void TearDown() override { qInstallMessageHandler(nullptr); }

    // A main window in front with a receiver that has the focus.
    void showWindow() {
        window = std::make_unique<MainWindow>();
        window->initialize();
        window->show();
        // The workspaces come 100 ms after initialize; the receivers join them in the central area.
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->browserWorkspace() != nullptr; }));
        receiver = new Receiver;
        textEdit = new TextEdit;
        window->centralWidget()->layout()->addWidget(receiver);
        window->centralWidget()->layout()->addWidget(textEdit);
        QApplication::setActiveWindow(window.get());
        receiver->setFocus();
        QApplication::processEvents();
        ASSERT_TRUE(app->isReady());
    }

    void addCommand(const std::string& key, Hotkey hotkey, commands::Command::Action action) {
        CommandManager::instance().registry().add(
            commands::CommandInfo{.key = key, .hotkey = std::move(hotkey), .action = std::move(action)});
    }

    bool sendKey(QEvent::Type type, int key, bool autoRepeat = false, const QString& text = {}) {
        QKeyEvent event(type, key, Qt::NoModifier, text, autoRepeat);
        return QApplication::sendEvent(receiver, &event);
    }

    void pressMouseOnReceiver(QEvent::Type type = QEvent::MouseButtonPress) {
        const QPointF inside(receiver->width() / 2.0, receiver->height() / 2.0);
        QMouseEvent press(type, inside, receiver->mapToGlobal(inside), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(receiver, &press);
    }

    std::unique_ptr<LumivantApp> app;
    std::string constructionLog;
    std::unique_ptr<MainWindow> window;
    Receiver* receiver = nullptr;
    TextEdit* textEdit = nullptr;
};

} // namespace

// Runs first in this process (the catalog is one repository for the process, opened once). The
// start-up sequence installs the catalog as the preview loader's source of stored edits without
// opening its database: that waits for the first lookup, after the first window. The exit's wait
// for kept catalog changes opens no catalog either.
TEST_F(LumivantAppTest, ConstructionLeavesTheCatalogClosedUntilTheFirstStoredEditLookup) {
    const std::filesystem::path database = std::filesystem::path(paths::catalogDir()) / "catalog.db";
    EXPECT_FALSE(std::filesystem::exists(database)) << "start-up opened the catalog";
    waitForBackgroundWorkBeforeExit();
    EXPECT_FALSE(std::filesystem::exists(database)) << "the exit's wait opened the catalog";
    EXPECT_FALSE(lookUpStoredEdit((dataHome / "no-such-picture.jpg").string()).has_value());
    EXPECT_TRUE(std::filesystem::exists(database)) << "the lookup asks the catalog";
}

TEST_F(LumivantAppTest, ConstructionRecordsTheRunningVersionInTheLifecycle) {
    Settings reread;
    reread.loadLifecycle();
    EXPECT_EQ(reread.lifecycle.versionNumber, "1.0.0");
    EXPECT_EQ(reread.lifecycle.versionSuffix, "-beta3");
}

namespace {
class DamagedLifecycleTest : public LumivantAppTest {
protected:
    std::string lifecycleBefore() const override { return "{\"lumivant lifecycle\": {\"version num"; }
};
} // namespace

// A damaged settings or favourites file is kept as ".bad" when it fails to load; the lifecycle
// file, written before anything is read, is checked before it is overwritten.
TEST_F(DamagedLifecycleTest, ADamagedLifecycleFileIsLoggedAndKeptBeforeTheRunningVersionReplacesIt) {
    const auto appData = dataHome / "lumivant" / "com.lumivant.desktop";
    EXPECT_EQ(test::readText(appData / "lifecycle.json.bad"), lifecycleBefore());
    EXPECT_NE(constructionLog.find("WARNING [Settings] Lifecycle file loading error"), std::string::npos)
        << constructionLog;
    Settings reread;
    reread.loadLifecycle();
    EXPECT_TRUE(reread.lifecycleLoaded);
    EXPECT_EQ(reread.lifecycle.versionNumber, "1.0.0");
}

TEST_F(LumivantAppTest, ConstructionKeepsNoCopyOfAnIntactLifecycleFile) {
    const auto appData = dataHome / "lumivant" / "com.lumivant.desktop";
    EXPECT_FALSE(std::filesystem::exists(appData / "lifecycle.json.bad"));
    EXPECT_EQ(constructionLog.find("Lifecycle file loading error"), std::string::npos) << constructionLog;
}

TEST_F(LumivantAppTest, KeysGoToTheCommandManagerButAutoRepeatsNever) {
    showWindow();
    int fired = 0;
    addCommand("ck.test.K", Hotkey{{}, Qt::Key_K}, [&](const CommandArgs&) { ++fired; });

    EXPECT_TRUE(sendKey(QEvent::KeyPress, Qt::Key_K));
    EXPECT_EQ(receiver->keyPresses, 0) << "a consumed key is not delivered";
    for (int i = 0; i < 5; ++i) {
        sendKey(QEvent::KeyPress, Qt::Key_K, true);
    }
    EXPECT_EQ(receiver->keyPresses, 5) << "auto-repeats go to the focused widget";
    QApplication::processEvents();
    EXPECT_EQ(fired, 1) << "held keys fire their command once";

    sendKey(QEvent::KeyPress, Qt::Key_J);
    EXPECT_EQ(receiver->keyPresses, 6) << "a key no command takes is delivered";
}

// A command fired by a key runs after the key's delivery, and before the input that came after the
// key: the window system hands over what it has queued in one go, before any later turn of the
// event loop. So a copy typed just before a click on another image copies the image the user had
// selected, and a paste typed right after it finds the clipboard filled.
TEST_F(LumivantAppTest, ACommandFiredByAKeyRunsBeforeTheNextKeyOrClick) {
    showWindow();
    std::vector<std::string> seen;
    receiver->seen = &seen;
    addCommand("ck.test.Noted", Hotkey{{}, Qt::Key_F5}, [&](const CommandArgs&) { seen.push_back("command"); });
    const std::vector<std::pair<std::string, std::function<void()>>> next{
        {"click", [&] { pressMouseOnReceiver(); }},
        {"double click", [&] { pressMouseOnReceiver(QEvent::MouseButtonDblClick); }},
        {"key", [&] { sendKey(QEvent::KeyPress, Qt::Key_F8); }},
        {"wheel",
         [&] {
             const QPointF inside(receiver->width() / 2.0, receiver->height() / 2.0);
             QWheelEvent wheel(inside, receiver->mapToGlobal(inside), QPoint(), QPoint(0, 120), Qt::NoButton,
                               Qt::NoModifier, Qt::NoScrollPhase, false);
             QApplication::sendEvent(receiver, &wheel);
         }},
    };
    for (const auto& [input, send] : next) {
        SCOPED_TRACE(input);
        seen.clear();
        sendKey(QEvent::KeyPress, Qt::Key_F5);
        sendKey(QEvent::KeyRelease, Qt::Key_F5);
        EXPECT_TRUE(seen.empty()) << "the command ran within the key's delivery";
        send();
        QApplication::processEvents();
        EXPECT_EQ(seen, (std::vector<std::string>{"command", input}));
    }

    // The second key's command is enabled by the first one's run. Its predicate outlives the test
    // (every later refresh asks it): it holds its state itself.
    const auto filled = std::make_shared<bool>(false);
    const auto pasted = std::make_shared<int>(0);
    addCommand("ck.test.Fill", Hotkey{{}, Qt::Key_F6}, [filled](const CommandArgs&) {
        *filled = true;
        CommandManager::instance().updateCommandStates();
    });
    CommandManager::instance().registry().add(commands::CommandInfo{.key = "ck.test.UseFilled",
                                                                    .hotkey = Hotkey{{}, Qt::Key_F7},
                                                                    .isEnabled = [filled] { return *filled; },
                                                                    .action = [pasted](const CommandArgs&) { ++*pasted; }});
    CommandManager::instance().updateCommandStates();
    sendKey(QEvent::KeyPress, Qt::Key_F6);
    sendKey(QEvent::KeyRelease, Qt::Key_F6);
    sendKey(QEvent::KeyPress, Qt::Key_F7);
    sendKey(QEvent::KeyRelease, Qt::Key_F7);
    QApplication::processEvents();
    EXPECT_EQ(*pasted, 1) << "the key typed right after did not find its command enabled";
    receiver->seen = nullptr;
}

TEST_F(LumivantAppTest, ThrowingHandlersAreReportedAndTheProgramGoesOn) {
    showWindow();
    addCommand("ck.test.Throw", Hotkey{{}, Qt::Key_T}, [](const CommandArgs&) { throw std::runtime_error("action failed"); });

    // The command's action runs from the event loop and throws there.
    sendKey(QEvent::KeyPress, Qt::Key_T);
    QApplication::processEvents();
    EXPECT_TRUE(sawMessage("Exception caught in notify: action failed")) << "no critical message";

    // Run before a click that came right after the key, it is reported alike and the click arrives.
    messages().clear();
    std::vector<std::string> seen;
    receiver->seen = &seen;
    sendKey(QEvent::KeyPress, Qt::Key_T);
    pressMouseOnReceiver();
    EXPECT_TRUE(sawMessage("Exception caught in notify: action failed"));
    EXPECT_EQ(seen, std::vector<std::string>{"click"});
    receiver->seen = nullptr;

    // The final delivery to the receiver throws.
    messages().clear();
    EXPECT_FALSE(sendKey(QEvent::KeyPress, Qt::Key_F12));
    EXPECT_TRUE(sawMessage("Exception caught in notify: receiver failed"));

    // Still running: later events are delivered as usual.
    sendKey(QEvent::KeyPress, Qt::Key_A, false, QStringLiteral("a"));
    EXPECT_EQ(receiver->text(), "a");
}

TEST_F(LumivantAppTest, FileOpenRequests) {
    QFileOpenEvent early(QStringLiteral("/photos/a.dng"));
    EXPECT_TRUE(QApplication::sendEvent(app.get(), &early));
    EXPECT_TRUE(sawMessage("MainWindow not available to handle FileOpenEvent"));

    showWindow();
    QFileOpenEvent empty(QString{});
    EXPECT_TRUE(QApplication::sendEvent(app.get(), &empty));
    EXPECT_TRUE(sawMessage("FileOpenEvent received with an empty filename."));
    EXPECT_TRUE(window->pendingPaths().empty());

    QFileOpenEvent named(QStringLiteral("/photos/\u00e9t\u00e9.dng"));
    EXPECT_TRUE(QApplication::sendEvent(app.get(), &named));
    EXPECT_EQ(window->pendingPaths(), std::vector<std::string>{"/photos/\u00e9t\u00e9.dng"});
}

TEST_F(LumivantAppTest, TooltipsFollowTheSwitchWhileTheWindowIsInFront) {
    showWindow();
    auto sendToolTip = [&] {
        QHelpEvent event(QEvent::ToolTip, QPoint(1, 1), receiver->mapToGlobal(QPoint(1, 1)));
        return QApplication::sendEvent(receiver, &event);
    };
    Settings::instance().ui.settings.tooltips = false;
    EXPECT_TRUE(sendToolTip());
    EXPECT_EQ(receiver->toolTips, 0);
    Settings::instance().ui.settings.tooltips = true;
    sendToolTip();
    EXPECT_EQ(receiver->toolTips, 1);

    // Another window in front: plain delivery whatever the switch says.
    Settings::instance().ui.settings.tooltips = false;
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    ASSERT_FALSE(app->isReady());
    sendToolTip();
    EXPECT_EQ(receiver->toolTips, 2);
}

TEST_F(LumivantAppTest, DeactivationClearsHeldModifiers) {
    showWindow();
    sendKey(QEvent::KeyPress, Qt::Key_Control);
    ASSERT_EQ(CommandManager::instance().heldModifiers().size(), 1u);
    QEvent deactivate(QEvent::ApplicationDeactivate);
    QApplication::sendEvent(app.get(), &deactivate);
    EXPECT_TRUE(CommandManager::instance().heldModifiers().empty());
}

TEST_F(LumivantAppTest, ClickElsewhereEndsTheNumericFieldsEditMode) {
    showWindow();
    // A click opens the field and gives it the focus.
    QTest::mouseClick(textEdit, Qt::LeftButton);
    ASSERT_TRUE(textEdit->isInEditMode());
    ASSERT_EQ(QApplication::focusWidget(), textEdit);

    auto click = [&](QWidget* target) {
        const QPointF local(target->width() / 2.0, target->height() / 2.0);
        QMouseEvent press(QEvent::MouseButtonPress, local, target->mapToGlobal(local), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(target, &press);
    };
    click(textEdit);
    EXPECT_TRUE(textEdit->isInEditMode()) << "a click inside keeps the edit mode";
    ASSERT_EQ(QApplication::widgetAt(receiver->mapToGlobal(QPoint(receiver->width() / 2, receiver->height() / 2))),
              receiver);
    click(receiver);
    EXPECT_FALSE(textEdit->isInEditMode());
    EXPECT_EQ(textEdit->property("border").toString(), "inactive");
}

// A key pressed on an open drop-down list (the editor's combo boxes) closes the list and runs no
// command, although Qt closes the list on the key's ShortcutOverride, before the press is
// delivered; the key's release runs nothing either. Keys go as the platform hands them over: to
// the window with the keyboard focus, through the window system's queue. With no list open the
// same keys run their commands.
TEST_F(LumivantAppTest, KeysOnAnOpenListCloseItAndRunNoCommand) {
    showWindow();
    std::map<int, int> runs;
    for (const int key : {Qt::Key_Escape, Qt::Key_Return}) {
        CommandManager::instance().registry().add(commands::CommandInfo{
            .key = "ck.test.Key" + std::to_string(key),
            .onKeyRelease = true,
            .hotkey = Hotkey{{}, key},
            .action = [&runs, key](const CommandArgs&) { ++runs[key]; }});
    }
    auto* combo = new ComboBox;
    combo->addItems({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
    window->centralWidget()->layout()->addWidget(combo);
    QApplication::processEvents();

    for (const int key : {Qt::Key_Escape, Qt::Key_Return}) {
        SCOPED_TRACE(key);
        combo->showPopup();
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }));
        QWidget* popup = QApplication::activePopupWidget();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
        QWindow* focused = QGuiApplication::focusWindow();
        ASSERT_NE(focused, nullptr);
        QTest::keyClick(focused, static_cast<Qt::Key>(key));
        QApplication::processEvents();
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "the list closed";
        EXPECT_FALSE(popup->isVisible());
        EXPECT_EQ(runs[key], 0) << "and nothing else happened";
    }
    ASSERT_TRUE(app->isReady());
    for (const int key : {Qt::Key_Escape, Qt::Key_Return}) {
        SCOPED_TRACE(key);
        QTest::keyClick(window->windowHandle(), static_cast<Qt::Key>(key));
        QApplication::processEvents();
        EXPECT_EQ(runs[key], 2) << "with no list open the press and the release run the command";
    }
}

// The guard's answers, event by event: a key whose ShortcutOverride met an open popup belongs to
// the popup for its press and its release; a modifier key always reaches the command manager (which
// counts the held ones); a press outside a popup frees a key whose release never came; the second,
// inner delivery of one event gets the first one's answer.
TEST(PopupKeyGuard, TakesOnlyThePopupsKeys) {
    using E = QEvent;
    const struct {
        QEvent::Type type;
        int key;
        bool popupOpen, taken;
    } steps[] = {
        {E::ShortcutOverride, Qt::Key_Escape, true, true}, {E::KeyPress, Qt::Key_Escape, false, true},
        {E::KeyRelease, Qt::Key_Escape, false, true},      {E::KeyPress, Qt::Key_Escape, false, false},
        {E::KeyRelease, Qt::Key_Escape, false, false},     {E::KeyPress, Qt::Key_Control, true, false},
        {E::KeyRelease, Qt::Key_Control, false, false},    {E::KeyPress, Qt::Key_Space, true, true},
        {E::KeyPress, Qt::Key_Space, false, false},        {E::KeyRelease, Qt::Key_Space, false, false},
        {E::ShortcutOverride, Qt::Key_Return, true, true}, {E::KeyPress, Qt::Key_A, false, false},
        {E::KeyPress, Qt::Key_Return, false, false},
    };
    PopupKeyGuard guard;
    int step = 0;
    for (const auto& s : steps) {
        const QKeyEvent event(s.type, s.key, Qt::NoModifier);
        const PopupKeyGuard::Delivery delivery(guard, event, s.popupOpen);
        EXPECT_EQ(delivery.taken(), s.taken) << "step " << step++;
    }
    const QKeyEvent override(E::ShortcutOverride, Qt::Key_Escape, Qt::NoModifier);
    const QKeyEvent press(E::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    {
        const PopupKeyGuard::Delivery toWindow(guard, override, true);
        const PopupKeyGuard::Delivery toWidget(guard, override, false);
        EXPECT_TRUE(toWidget.taken()) << "the popup closed during the first delivery";
    }
    {
        const PopupKeyGuard::Delivery toWindow(guard, press, false);
        const PopupKeyGuard::Delivery toWidget(guard, press, false);
        EXPECT_TRUE(toWindow.taken());
        EXPECT_TRUE(toWidget.taken()) << "one answer per event";
    }
}
