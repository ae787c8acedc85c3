// The application object: its construction runs the start-up sequence, its event delivery routes
// file-open requests, tooltips, clicks and keys and never lets an exception through.
#include "app/ExitWait.h"
#include "app/LumivantApp.h"
#include "app/Paths.h"
#include "app/PopupKeyGuard.h"
#include "app/Settings.h"
#include "app/UIStateNames.h"
#include "app/UIStateStore.h"
#include "catalog/BrowserModel.h"
#include "catalog/CatalogRepository.h"
#include "commands/Command.h"
#include "commands/CommandManager.h"
#include "imaging/StoredEditLookup.h"
#include "state/EditSettings.h"
#include "ui/MainWindow.h"
#include "ui/lists/BrowserImageList.h"
#include "ui/workspaces/BrowserWorkspace.h"
#include "ui/widgets/ComboBox.h"
#include "ui/widgets/TextEdit.h"

#include "SettingsTestSupport.h"
#include "support/ConsoleCapture.h"
#include "support/FreshProcess.h"
#include "support/TestApplication.h"

#include <QDialog>
#include <QFileOpenEvent>
#include <QHelpEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>

using namespace lumivant;

namespace {

// Counts the key events and tooltips it receives; throws on F12.
class Receiver : public QLineEdit {
public:
    int keyPresses = 0;
    int toolTips = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        ++keyPresses;
        if (event->key() == Qt::Key_F12) {
            throw std::runtime_error("receiver failed");
        }
        QLineEdit::keyPressEvent(event);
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
    }
    // A lifecycle file of an older version, which start-up must overwrite.
    virtual std::string lifecycleBefore() const {
        return R"({"lumivant lifecycle":{"cereal_class_version":0,"version number":"0.9.0","version suffix":""}})";
    }

    // A main window in front with a receiver that has the focus.
    void showWindow() {
        window = std::make_unique<MainWindow>();
        window->initialize();
        window->show();
        // The workspaces come 100 ms after initialize; the receivers join them in the central area.
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->complete(); }, 120000));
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

    std::unique_ptr<LumivantApp> app;
    std::string constructionLog;
    std::unique_ptr<MainWindow> window;
    Receiver* receiver = nullptr;
    TextEdit* textEdit = nullptr;
};

// In a fresh process (the catalog is one repository for the process, opened once). The start-up
// sequence installs the catalog as the preview loader's source of stored edits without opening its
// database: that waits for the first lookup, after the first window. The exit's wait for kept
// catalog changes opens no catalog either.
TEST_F(LumivantAppTest, ConstructionLeavesTheCatalogClosedUntilTheFirstStoredEditLookup) {
    if (!test::inFreshProcess()) return;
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

class DamagedLifecycleTest : public LumivantAppTest {
protected:
    std::string lifecycleBefore() const override { return "{\"lumivant lifecycle\": {\"version num"; }
};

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

TEST_F(LumivantAppTest, ThrowingHandlersAreReportedAndTheProgramGoesOn) {
    showWindow();
    addCommand("ck.test.Throw", Hotkey{{}, Qt::Key_T}, [](const CommandArgs&) { throw std::runtime_error("action failed"); });

    {
        // The command's action runs from the event loop and throws there.
        const test::ConsoleCapture console;
        sendKey(QEvent::KeyPress, Qt::Key_T);
        QApplication::processEvents();
        EXPECT_TRUE(console.has("*ERROR* [App] Exception caught in notify: action failed")) << "no error logged";
    }
    {
        // The final delivery to the receiver throws.
        const test::ConsoleCapture console;
        EXPECT_FALSE(sendKey(QEvent::KeyPress, Qt::Key_F12));
        EXPECT_TRUE(console.has("Exception caught in notify: receiver failed"));
    }

    // Still running: later events are delivered as usual.
    sendKey(QEvent::KeyPress, Qt::Key_A, false, QStringLiteral("a"));
    EXPECT_EQ(receiver->text(), "a");
}

TEST_F(LumivantAppTest, FileOpenRequests) {
    const test::ConsoleCapture console;
    QFileOpenEvent early(QStringLiteral("/photos/a.dng"));
    EXPECT_TRUE(QApplication::sendEvent(app.get(), &early));
    EXPECT_TRUE(console.has("MainWindow not available to handle FileOpenEvent"));

    showWindow();
    QFileOpenEvent empty(QString{});
    EXPECT_TRUE(QApplication::sendEvent(app.get(), &empty));
    EXPECT_TRUE(console.has("FileOpenEvent received with an empty filename."));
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

// The window system may hand over a key and the input after it at once (a busy GUI thread reads
// them in one go): what the key asked for is done before that press, release, double click, wheel
// turn or typed key is delivered, so it acts on what the user saw when typing (a rating goes to the
// cell selected then, not to the one the click selects). The runs those runs ask for come too, in
// the order asked, and each runs once.
TEST_F(LumivantAppTest, WhatAKeyAskedForIsDoneBeforeTheInputAfterIt) {
    showWindow();
    // Counts the input it gets, as a cell whose selection a click changes.
    struct Target : QWidget {
        int events = 0;
        void mousePressEvent(QMouseEvent*) override { ++events; }
        void mouseReleaseEvent(QMouseEvent*) override { ++events; }
        void mouseDoubleClickEvent(QMouseEvent*) override { ++events; }
        void wheelEvent(QWheelEvent* event) override { ++events, event->accept(); }
        void keyPressEvent(QKeyEvent*) override { ++events; }
    };
    auto* target = new Target;
    target->setMinimumSize(40, 40);
    target->setFocusPolicy(Qt::StrongFocus);
    window->centralWidget()->layout()->addWidget(target);
    QApplication::processEvents();
    target->setFocus();
    std::vector<std::pair<std::string, int>> seen; // each run, and how much input the target had then
    const auto record = [&](const std::string& name) { seen.emplace_back(name, target->events); };
    // A key of its own: the registry keeps the commands earlier tests added. Its run asks for two more.
    for (const char* follower : {"ck.test.RefreshCell", "ck.test.CountStars"}) {
        CommandManager::instance().registry().add(
            commands::CommandInfo{.key = follower, .action = [&, follower](const CommandArgs&) { record(follower); }});
    }
    addCommand("ck.test.Rate", Hotkey{{}, Qt::Key_R}, [&](const CommandArgs&) {
        record("ck.test.Rate");
        CommandManager::instance().execute("ck.test.RefreshCell", CommandArgs{});
        CommandManager::instance().execute("ck.test.CountStars", CommandArgs{});
    });

    // Events go as the platform hands them over: to the window first, with no turn of the event
    // loop between the key and the input after it.
    QWindow* handle = window->windowHandle();
    ASSERT_NE(handle, nullptr);
    const QPointF at(target->mapTo(window.get(), QPoint(target->width() / 2, target->height() / 2)));
    const QPointF global = handle->mapToGlobal(at);
    const auto mouse = [&](QEvent::Type type, Qt::MouseButtons held) {
        return std::make_unique<QMouseEvent>(type, at, global, Qt::LeftButton, held, Qt::NoModifier);
    };
    const struct {
        const char* input;
        std::function<std::unique_ptr<QEvent>()> make;
    } inputs[] = {
        {"a click", [&] { return mouse(QEvent::MouseButtonPress, Qt::LeftButton); }},
        {"a button release", [&] { return mouse(QEvent::MouseButtonRelease, Qt::NoButton); }},
        {"a double click", [&] { return mouse(QEvent::MouseButtonDblClick, Qt::LeftButton); }},
        {"a wheel turn",
         [&] {
             return std::make_unique<QWheelEvent>(at, global, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                                                  Qt::NoScrollPhase, false);
         }},
        {"a typed key", [] { return std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_J, Qt::NoModifier); }},
    };
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.input);
        const int before = target->events;
        seen.clear();
        QKeyEvent rate(QEvent::KeyPress, Qt::Key_R, Qt::NoModifier);
        QApplication::sendEvent(handle, &rate);
        const std::unique_ptr<QEvent> event = input.make();
        QApplication::sendEvent(handle, event.get());
        ASSERT_EQ(target->events, before + 1) << "the input reached the target";
        const std::vector<std::pair<std::string, int>> expected{
            {"ck.test.Rate", before}, {"ck.test.RefreshCell", before}, {"ck.test.CountStars", before}};
        EXPECT_EQ(seen, expected) << "every run, in the order asked, before the input";
        QApplication::processEvents();
        EXPECT_EQ(seen.size(), expected.size()) << "their turns on the event loop did not run them again";
    }
}

// A key's delivery makes the command runs asked for before it (a command asked for by a click)
// and then its own, in the order asked; nothing else posted is delivered inside it: posted work
// and a deferred delete keep their turns on the event loop.
TEST_F(LumivantAppTest, AKeysDeliveryMakesTheCommandRunsAskedBeforeItAndNothingElsePosted) {
    showWindow();
    std::vector<std::string> order;
    struct PostedWork : QObject {
        std::vector<std::string>* order = nullptr;
        bool event(QEvent* event) override {
            if (event->type() != QEvent::User) {
                return QObject::event(event);
            }
            order->push_back("posted work");
            return true;
        }
    } work;
    work.order = &order;
    CommandManager::instance().registry().add(commands::CommandInfo{
        .key = "ck.test.Earlier", .action = [&](const CommandArgs&) { order.push_back("earlier command"); }});
    addCommand("ck.test.Later", Hotkey{{}, Qt::Key_F6}, [&](const CommandArgs&) { order.push_back("key command"); });
    QPointer<QObject> deferred = new QObject;

    QCoreApplication::postEvent(&work, new QEvent(QEvent::User));
    deferred->deleteLater();
    CommandManager::instance().execute("ck.test.Earlier", CommandArgs{});
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F6, Qt::NoModifier);
    QApplication::sendEvent(window->windowHandle(), &press);
    EXPECT_EQ(order, (std::vector<std::string>{"earlier command", "key command"}));
    EXPECT_FALSE(deferred.isNull()) << "the deferred delete was delivered inside the key's delivery";
    QApplication::sendPostedEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(order, (std::vector<std::string>{"earlier command", "key command", "posted work"}));
    EXPECT_TRUE(deferred.isNull()) << "the deferred delete kept its turn";
}

// Inputs as the window system hands them over: one after another in one go, and read on by a
// nested event loop (a modal question) while some still wait. Each input names the window it was
// given to through a guarded pointer, as the platform does, and is dropped when that window is gone.
class WindowSystemInputs {
public:
    WindowSystemInputs() {
        reader_.setInterval(0);
        QObject::connect(&reader_, &QTimer::timeout, [this] { deliver(); });
        reader_.start();
    }
    void give(std::function<void()> input) { waiting_.push_back(std::move(input)); }
    void deliver() {
        while (!waiting_.empty()) {
            const std::function<void()> input = std::move(waiting_.front());
            waiting_.pop_front();
            input();
        }
    }
    // Through the platform's own road (a blocked window gets nothing), with no turn of the event
    // loop after it, unlike QTest's helpers.
    static std::function<void()> keyPress(QPointer<QWindow> window, Qt::Key key) {
        return [window, key] {
            if (window) {
                qt_handleKeyEvent(window.data(), QEvent::KeyPress, key, Qt::NoModifier);
            }
        };
    }
    static std::function<void()> click(QPointer<QWindow> window, QPoint at) {
        return [window, at] {
            static int timestamp = 0;
            const QPointF local(at);
            for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                if (!window) {
                    return;
                }
                const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
                timestamp += 1000; // never a double click
                qt_handleMouseEvent(window.data(), local, window->mapToGlobal(local), held, Qt::LeftButton, type,
                                    Qt::NoModifier, timestamp);
            }
        };
    }

private:
    std::deque<std::function<void()>> waiting_;
    QTimer reader_;
};

// Counts the clicks it gets.
struct ClickTarget : QWidget {
    int* clicks = nullptr;
    void mousePressEvent(QMouseEvent*) override { ++*clicks; }
};

// A key and the click after it handed over at once. A command the key fires that asks a question
// asks it before the click is read: the click goes to what is shown then, the question, and not
// to the window behind it once answered. A command that closes a window closes it before the
// click is read: a click given to that window is delivered nowhere.
TEST_F(LumivantAppTest, TheInputAfterAKeyGoesToWhatItsCommandLeft) {
    showWindow();
    int clicks = 0;
    auto* target = new ClickTarget;
    target->clicks = &clicks;
    target->setMinimumSize(40, 40);
    window->centralWidget()->layout()->addWidget(target);
    QApplication::processEvents();
    const QPoint onTarget = target->mapTo(window.get(), QPoint(target->width() / 2, target->height() / 2));
    std::vector<std::string> order;
    addCommand("ck.test.Ask", Hotkey{{}, Qt::Key_F8}, [&](const CommandArgs&) {
        QDialog question(window.get());
        question.setModal(true);
        order.push_back("asked");
        question.exec();
        order.push_back("answered");
    });
    const auto answer = [&] {
        auto* question = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(question, nullptr) << "the question is shown when the inputs after its key are read";
        order.push_back("answer given");
        question->accept();
    };
    {
        WindowSystemInputs inputs;
        inputs.give(WindowSystemInputs::keyPress(window->windowHandle(), Qt::Key_F8));
        inputs.give(WindowSystemInputs::click(window->windowHandle(), onTarget));
        inputs.give(answer);
        inputs.deliver();
        EXPECT_EQ(order, (std::vector<std::string>{"asked", "answer given", "answered"}));
        EXPECT_EQ(clicks, 0) << "the click went to the window behind the question";
    }

    // A window the key's command closes, and a click given to it.
    int otherClicks = 0;
    auto* other = new ClickTarget;
    other->clicks = &otherClicks;
    other->resize(60, 60);
    other->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(other));
    QApplication::setActiveWindow(window.get()); // the keys are the main window's
    ASSERT_TRUE(app->isReady());
    const QPointer<QWidget> otherAlive(other);
    addCommand("ck.test.CloseOther", Hotkey{{}, Qt::Key_F9}, [&](const CommandArgs&) { delete otherAlive.data(); });
    {
        WindowSystemInputs inputs;
        inputs.give(WindowSystemInputs::keyPress(window->windowHandle(), Qt::Key_F9));
        inputs.give(WindowSystemInputs::click(other->windowHandle(), QPoint(30, 30)));
        inputs.deliver();
    }
    EXPECT_TRUE(otherAlive.isNull());
    EXPECT_EQ(otherClicks, 0) << "the click reached the window the key closed";
    QApplication::processEvents();
    EXPECT_EQ(otherClicks, 0);
}

// One key event of a typed sequence, with the modifiers the window system reports with it.
struct TypedKey {
    QEvent::Type type;
    int key;
    Qt::KeyboardModifiers modifiers;
};

// A seeded random run of arrows and Ctrl+1..5 over a row of images, and the rating each image
// must end with: the one of the last rating key typed while it was selected.
struct MashedKeys {
    std::vector<TypedKey> keys;
    std::vector<int> ratings;
    std::string typed; // for the failure message

    MashedKeys(std::uint32_t seed, int images, int actions) : ratings(static_cast<std::size_t>(images), 0) {
        std::mt19937 random(seed);
        int selected = 0;
        const auto press = [&](int key, Qt::KeyboardModifiers held) {
            keys.push_back({QEvent::KeyPress, key, held});
            keys.push_back({QEvent::KeyRelease, key, held});
        };
        for (int i = 0; i < actions; ++i) {
            const int pick = std::uniform_int_distribution<int>(0, 6)(random);
            if (pick < 2) {
                selected = pick == 0 ? std::max(selected - 1, 0) : std::min(selected + 1, images - 1);
                press(pick == 0 ? Qt::Key_Left : Qt::Key_Right, Qt::NoModifier);
                typed += pick == 0 ? "Left " : "Right ";
                continue;
            }
            const int stars = pick - 1;
            ratings[static_cast<std::size_t>(selected)] = stars;
            // X reports a modifier key's own press without it and its release with it.
            keys.push_back({QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier});
            press(Qt::Key_0 + stars, Qt::ControlModifier);
            keys.push_back({QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier});
            typed += "Ctrl+" + std::to_string(stars) + " ";
        }
    }
};

// Keys mashed right after a dialog closed, 1 ms apart, so the program reads them in bunches of
// random size: arrows and Ctrl+1..5 in a seeded random order. Each image gets the rating typed
// while it was selected. The window system hands the keys to the main window while the closed
// dialog still counts as the active window, and after it has said that no window has the focus
// (which forgets the modifiers held); they are the main window's keys all the same.
TEST_F(LumivantAppTest, MashedArrowsAndRatingsRateTheImageSelectedWhenTyped) {
    showWindow();
    BrowserImageList* grid = window->browserWorkspace()->imageList();
    // The grid's keys are not taken in a text field.
    receiver->hide();
    textEdit->hide();
    QWindow* handle = window->windowHandle();
    constexpr int kImages = 6;
    std::vector<std::uint32_t> seeds{1, 2, 3, 4};
    seeds.push_back(std::random_device{}());
    for (const std::uint32_t seed : seeds) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::cout << "Key mashing seed " << seed << std::endl;
        const std::filesystem::path folder = dataHome / ("mashed-" + std::to_string(seed));
        std::filesystem::create_directories(folder);
        std::vector<std::string> paths;
        for (int i = 0; i < kImages; ++i) {
            paths.push_back((folder / ("image" + std::to_string(i) + ".jpg")).string());
            QImage picture(16, 16, QImage::Format_RGB32);
            picture.fill(QColor(40 * i, 90, 200));
            ASSERT_TRUE(picture.save(QString::fromStdString(paths.back()), "JPEG"));
        }
        UIState& ui = UIStateStore::instance().state();
        ui.workspace = workspaces::browser;
        ui.browser.panels.function = panels::functionFolders;
        ui.browser.sorting.mode = sort_modes::nameAsc;
        ui.browser.directory.current = folder.string();
        UIStateStore::instance().publish();
        ASSERT_TRUE(QTest::qWaitFor([&] { return grid->isVisible() && grid->items().size() == kImages; }));
        BrowserModel::instance().setSelection({paths[0]});

        const MashedKeys mashed(seed, kImages, 40);
        std::mt19937 random(seed);
        // The word that no window has the focus comes while Ctrl is held for a rating; the main
        // window's activation later.
        std::vector<std::size_t> inChords;
        for (std::size_t i = 1; i < mashed.keys.size(); ++i) {
            if (mashed.keys[i - 1].key == Qt::Key_Control && mashed.keys[i - 1].type == QEvent::KeyPress) {
                inChords.push_back(i);
            }
        }
        ASSERT_FALSE(inChords.empty());
        const std::size_t unfocused = inChords[std::uniform_int_distribution<std::size_t>(0, inChords.size() - 1)(random)];
        const std::size_t focused = std::uniform_int_distribution<std::size_t>(unfocused, mashed.keys.size() - 1)(random);
        // The dialog is closed and still counts as the active window.
        QDialog closed(window.get());
        closed.show();
        QApplication::setActiveWindow(&closed);
        closed.hide();
        QApplication::setActiveWindow(&closed);
        ASSERT_EQ(QApplication::activeWindow(), &closed);
        for (std::size_t i = 0; i < mashed.keys.size();) {
            // A bunch read in one go, then one turn of the event loop.
            const std::size_t bunch = std::uniform_int_distribution<std::size_t>(1, 6)(random);
            for (const std::size_t end = std::min(i + bunch, mashed.keys.size()); i < end; ++i) {
                if (i == unfocused) {
                    QApplication::setActiveWindow(nullptr);
                    QEvent deactivate(QEvent::ApplicationDeactivate);
                    QApplication::sendEvent(app.get(), &deactivate);
                }
                if (i == focused) {
                    QApplication::setActiveWindow(window.get());
                }
                const TypedKey& typed = mashed.keys[i];
                QKeyEvent event(typed.type, typed.key, typed.modifiers);
                QApplication::sendEvent(handle, &event);
            }
            QApplication::processEvents();
        }
        QApplication::setActiveWindow(window.get());
        const auto stored = [&] {
            std::vector<int> ratings;
            for (const std::string& path : paths) {
                const std::optional<CatalogEntry> entry = CatalogRepository::instance().findEntryByPath(path);
                ratings.push_back(entry ? entry->rating : 0);
            }
            return ratings;
        };
        (void)QTest::qWaitFor([&] { return stored() == mashed.ratings; }, 5000); // checked below
        EXPECT_EQ(stored(), mashed.ratings) << "typed: " << mashed.typed;
    }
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

// The application deactivated while a list is open: the list closes, and on coming back no key of
// it is left held. A key pressed into the list stays the list's, so its release coming back with the
// focus runs no command while its next press and release run theirs; a key whose ShortcutOverride
// met the list just before the focus went is not taken when pressed afterwards.
TEST_F(LumivantAppTest, DeactivationClosesAnOpenListAndLeavesNoKeyOfItHeld) {
    showWindow();
    std::map<int, int> runs;
    for (const int key : {Qt::Key_Down, Qt::Key_Escape}) {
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
    const auto openList = [combo] {
        combo->showPopup();
        return QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }) &&
               QTest::qWaitForWindowExposed(QApplication::activePopupWidget());
    };
    const auto deactivateAndComeBack = [this] {
        QEvent deactivate(QEvent::ApplicationDeactivate);
        QApplication::sendEvent(app.get(), &deactivate);
        QApplication::processEvents();
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "the list stayed open";
        QApplication::setActiveWindow(window.get());
        QApplication::processEvents();
    };
    const auto type = [this](QEvent::Type type, int key) {
        if (type == QEvent::KeyPress) {
            QTest::keyPress(window->windowHandle(), static_cast<Qt::Key>(key));
        } else {
            QTest::keyRelease(window->windowHandle(), static_cast<Qt::Key>(key));
        }
        QApplication::processEvents();
    };

    ASSERT_TRUE(openList());
    QTest::keyPress(QGuiApplication::focusWindow(), Qt::Key_Down);
    QApplication::processEvents();
    deactivateAndComeBack();
    type(QEvent::KeyRelease, Qt::Key_Down);
    EXPECT_EQ(runs[Qt::Key_Down], 0) << "the release of a key pressed into the list ran a command";
    type(QEvent::KeyPress, Qt::Key_Down);
    type(QEvent::KeyRelease, Qt::Key_Down);
    EXPECT_EQ(runs[Qt::Key_Down], 2) << "the key's next press and release run its command";

    ASSERT_TRUE(openList());
    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(QApplication::activePopupWidget(), &override);
    deactivateAndComeBack();
    type(QEvent::KeyPress, Qt::Key_Escape);
    type(QEvent::KeyRelease, Qt::Key_Escape);
    EXPECT_EQ(runs[Qt::Key_Escape], 2) << "the first Escape after coming back was taken";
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

} // namespace
