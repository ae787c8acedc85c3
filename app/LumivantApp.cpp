#include "app/LumivantApp.h"

#include "app/AppStatus.h"
#include "app/Log.h"
#include "app/Settings.h"
#include "app/UIStateStore.h"
#include "commands/CommandManager.h"
#include "commands/CommandRunQueue.h"
#include "ui/MainWindow.h"
#include "ui/UserInput.h"
#include "ui/widgets/TextEdit.h"

#include <QFileOpenEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include <exception>
#include <optional>

namespace lumivant {

namespace {
constexpr std::string_view kAppBanner = "*  *  *  *  *  *  *  *  *  *  *  *  *";

// Called inside a catch block: logs the exception being handled.
void reportCaughtException() {
    try {
        throw;
    } catch (const std::exception& e) {
        log(levels::error, "[App]", "Exception caught in notify:", e.what());
    } catch (...) {
        log(levels::error, "[App]", "Unknown exception caught in notify.");
    }
}
} // namespace

void constructApplicationServices() {
    logBanner(kAppBanner);
    log(levels::info, "[App]", "Lumivant app constructing");
    AppStatus::instance().startUp();
}

LumivantApp::LumivantApp(int& argc, char** argv) : QApplication(argc, argv) { constructApplicationServices(); }

bool LumivantApp::notify(QObject* receiver, QEvent* event) {
    const bool input = isWindowSystemInput(receiver, event->type());
    bool handled = false;
    // Every delivery is guarded, the final one too: an exception must never cross the event loop.
    try {
        handled = route(receiver, event);
    } catch (...) {
        reportCaughtException();
    }
    if (input) {
        deliverWhatInputAsked();
    }
    return handled;
}

bool LumivantApp::route(QObject* receiver, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::FileOpen) {
        handleFileOpenEvent(event);
        return true;
    }
    // Watched whichever window is in front: the popup that takes a key may be the active one.
    const bool keyEvent = type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride;
    auto* key = keyEvent ? dynamic_cast<QKeyEvent*>(event) : nullptr;
    if (key != nullptr && key->isAutoRepeat()) {
        key = nullptr;
    }
    std::optional<PopupKeyGuard::Delivery> delivery;
    if (key != nullptr) {
        delivery.emplace(popupKeys_, *key, QApplication::activePopupWidget() != nullptr);
    }
    const bool popupKey = delivery && delivery->taken();
    if (!isReady()) {
        return QApplication::notify(receiver, event);
    }
    if (type == QEvent::ToolTip) {
        if (Settings::instance().ui.settings.tooltips) {
            return QApplication::notify(receiver, event);
        }
        return true;
    }
    if (type == QEvent::MouseButtonPress) {
        if (auto* mouse = dynamic_cast<QMouseEvent*>(event); mouse != nullptr && dropTextEditFocus(mouse)) {
            return QApplication::notify(receiver, event);
        }
    }
    if (type == QEvent::ApplicationDeactivate) {
        CommandManager::instance().resetModifiers();
        popupKeys_.deactivated();
    }
    if (key != nullptr && !popupKey && offerKeyEvent(key)) {
        return true;
    }
    return QApplication::notify(receiver, event);
}

bool LumivantApp::isWindowSystemInput(QObject* receiver, QEvent::Type type) {
    // The window is the first to get a key or a click; its widgets get it within that delivery.
    if (qobject_cast<QWindow*>(receiver) == nullptr) {
        return false;
    }
    // A ShortcutOverride goes to a widget, never to a window.
    return isUserInput(type);
}

void LumivantApp::deliverWhatInputAsked() {
    // Only the command runs: other posted work (deferred deletes among it) keeps its turn on the
    // event loop, outside this delivery.
    CommandRunQueue::instance().deliverAsked();
}

bool LumivantApp::handleFileOpenEvent(QEvent* event) {
    auto* fileOpen = dynamic_cast<QFileOpenEvent*>(event);
    if (fileOpen == nullptr) {
        return true;
    }
    const QString fileName = fileOpen->file();
    if (fileName.isEmpty()) {
        log(levels::warning, "[App]", "FileOpenEvent received with an empty filename.");
    } else if (auto* window = qobject_cast<MainWindow*>(UIStateStore::instance().mainWindow)) {
        window->acceptCommandLine(fileName.toStdString());
        log(levels::info, "[App]", "FileOpenEvent handled for file:", fileName);
    } else {
        log(levels::warning, "[App]", "MainWindow not available to handle FileOpenEvent");
    }
    return true;
}

bool LumivantApp::isReady() const {
    QWidget* window = UIStateStore::instance().mainWindow;
    if (window == nullptr) {
        return false;
    }
    // A window just closed may still count as the active one, or none may, until the window
    // system's word on the focus comes; meanwhile what it hands over is the main window's.
    const QWidget* active = QApplication::activeWindow();
    return active == window || active == nullptr || !active->isVisible() ||
           Settings::instance().ui.workspace == workspaces::fullscreenPreview;
}

bool LumivantApp::dropTextEditFocus(QMouseEvent* event) {
    QWidget* focused = QApplication::focusWidget();
    if (focused == nullptr) {
        return false;
    }
    QWidget* under = QApplication::widgetAt(event->globalPosition().toPoint());
    if (under == nullptr || under == focused) {
        return false;
    }
    auto* textEdit = qobject_cast<TextEdit*>(focused);
    if (textEdit == nullptr) {
        return false;
    }
    textEdit->leaveEditMode();
    return true;
}

bool LumivantApp::offerKeyEvent(QKeyEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) {
        return false;
    }
    CommandManager& manager = CommandManager::instance();
    if (HotkeyModifier modifier{}; !modifierFromKey(event->key(), modifier)) {
        manager.holdModifiers(modifiersFromKeyboardState(static_cast<int>(event->modifiers().toInt())));
    }
    return manager.handleKeyEvent(event->key(), event->type());
}

} // namespace lumivant
