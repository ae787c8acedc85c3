#pragma once
// The editor's commands over the started program's services (the session's process environment of
// StartedSessionProcess: the real OpenCL device, the installed film profiles, the catalog and the
// presets of the private data home) and the application-wide command manager with every table.
// Each test starts in the editor workspace with the default editor panels, no document, no crop
// mode and an empty edit clipboard.
#include "app/Settings.h"
#include "app/UIStateStore.h"
#include "commands/Command.h"
#include "commands/CommandKeys.h"
#include "commands/CommandManager.h"

#include "../session/SessionTestSupport.h"
#include "../session/StartedSessionProcess.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace lumivant::test {

// Runs `answer` once on the next modal dialog that shows.
inline void answerNextDialog(std::function<void(QWidget*)> answer) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, answer = std::move(answer)] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog == nullptr || !dialog->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        answer(dialog);
    });
    timer->start();
}

class EditorCommandsTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        UIState& state = ui();
        state.workspace = workspaces::editor;
        state.editor.panels = {};
        state.editor.selection = {};
        state.editor.view = {};
        state.editor.tools.largeThumbnails = false;
        state.settings.clipping = false;
        session().clearCopiedEdits();
        UIStateStore::instance().setCropEditing(false, false);
        // A fresh process still holds the profile reload that start-up posted.
        runPosted();
    }

    // Until the open document is prepared and the preset thumbnails it asks for are requested:
    // publications after this are the test's own.
    static void quiet() {
        settle();
        pumpUntil([] { return !session().presetRenderPending(); });
        runPosted();
    }

    static UIState& ui() { return UIStateStore::instance().state(); }
    static CommandManager& manager() { return CommandManager::instance(); }

    // The key with the modifier keys held, released after; then the deferred actions run.
    static bool press(std::initializer_list<int> modifiers, int key) {
        manager().updateCommandStates();
        for (int modifier : modifiers) manager().handleKeyEvent(modifier, QEvent::KeyPress);
        const bool fired = manager().handleKeyEvent(key, QEvent::KeyPress);
        manager().handleKeyEvent(key, QEvent::KeyRelease);
        for (int modifier : modifiers) manager().handleKeyEvent(modifier, QEvent::KeyRelease);
        runPosted();
        return fired;
    }

    static bool enabled(const char* key) {
        manager().updateCommandStates();
        return manager().command(key)->isEnabled();
    }

    static void execute(const char* key, CommandArgs args = {}) {
        manager().execute(key, args);
        runPosted();
    }

    static void runPosted() {
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }

    // Opens `count` generated images as the editor does; the first one is current.
    std::vector<std::string> openDocuments(int count) {
        std::vector<std::string> paths;
        for (int i = 0; i < count; ++i) {
            paths.push_back(writeTestJpeg(folder(), "image" + std::to_string(i) + ".jpg"));
        }
        session().openImages(paths, "");
        EXPECT_TRUE(session().hasDocument());
        return paths;
    }
};

} // namespace lumivant::test
