#pragma once
// What the tests of the controls share: the styled application of the widget tests, with the
// program's command tables installed before the command manager is first made (every TextEdit
// binds itself to "ck.global.RemoveEditFocus"), and a window in front to hold the widgets.
#include "commands/CommandContainer.h"
#include "commands/CommandManager.h"
#include "commands/handlers/CommandTables.h"

#include "UiTestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace lumivant::test {

inline QApplication& controlsApplication() {
    static QApplication& app = []() -> QApplication& {
        QApplication& styled = styledApplication();
        CommandContainer::installTables(commands::addAllCommandsTo);
        CommandManager::instance();
        return styled;
    }();
    return app;
}

// The first base of a fixture whose members are widgets.
struct WithControlsApplication {
    WithControlsApplication() { controlsApplication(); }
};

// Shown, active and exposed, so that clicks give the focus as they do on a screen.
inline bool showInFront(QWidget& window) {
    window.show();
    QApplication::setActiveWindow(&window);
    const bool exposed = QTest::qWaitForWindowExposed(&window);
    QApplication::processEvents();
    return exposed;
}

// Runs the dialog modally while `gesture` acts on it from the dialog's event loop; 99 when nothing
// ended it within `timeoutMs`.
inline int execWith(QDialog& dialog, const std::function<void()>& gesture, int timeoutMs = 5000) {
    QTimer::singleShot(0, &dialog, [&] {
        QApplication::setActiveWindow(&dialog);
        gesture();
    });
    QTimer::singleShot(timeoutMs, &dialog, [&] { dialog.done(99); });
    return dialog.exec();
}

// The first push button below `root` that reads `text`; null when there is none.
inline QPushButton* buttonWithText(const QWidget& root, const QString& text) {
    for (QPushButton* button : root.findChildren<QPushButton*>())
        if (button->text() == text) return button;
    return nullptr;
}

} // namespace lumivant::test
