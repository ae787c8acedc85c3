#pragma once
// The application's one main window. It stacks the browser, editor and variants workspaces in its central
// area and shows the one the current workspace name asks for; carries the menu bar; turns close
// requests into quitting (browser) or leaving the editor; opens dropped image files and the files
// the command line or the system hands over in the editor; reacts to the application becoming
// active or inactive; and keeps its geometry in UIState.
//
// main makes it, calls initialize(), shows it and runs the event loop; from 100 ms after
// initialize() the workspaces are built in steps (kBuildSteps), one per turn of the event loop, so
// a close request made meanwhile is seen between two steps, and then no step follows. A close
// request is kept until it is answered (ui/CloseRequestRule.h): one that comes while the window is
// on its way between two states is answered once it settles. GUI thread only.
//
// For the program rows, LUMIVANT_HOLD_START_AFTER="<step>:<file>[,<step>:<file>...]" holds the GUI
// thread once a named step is made until its file exists, as a long step would hold it (logged
// "Held after <step>").
#include "app/NoticeKinds.h"
#include "app/Subject.h"
#include "app/UIStateStore.h"
#include "ui/CloseRequestRule.h"

#include <QMainWindow>
#include <QTimer>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumivant {

struct UIState;

class ArrivingCloseRequests;
class BrowserWorkspace;
class EditorWorkspace;
class VariantsWorkspace;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kCloseDelayMs = 100;
    static constexpr int kCompletionDelayMs = 100;
    // Where the build holds for LUMIVANT_HOLD_START_AFTER.
    static constexpr const char* kHoldStartVariable = "LUMIVANT_HOLD_START_AFTER";
    static constexpr int kCommandLineDelayMs = 500;
    static constexpr int kMinimumWidth = 1200;
    static constexpr int kMinimumHeight = 600;
    // How far the window stays inside its screen's available area when no stored rectangle fits.
    static constexpr int kFallbackInset = 50;

    MainWindow();
    ~MainWindow() override;

    // Menu bar, native window, registration with the UI state store, the editor's film preview on,
    // stored geometry; the build steps begin 100 ms later. Called once, before the first show.
    void initialize();

    // Queues one file (UTF-8 path); 500 ms after the last one the queue is opened in the editor
    // (once the window is built, when that is later).
    void acceptCommandLine(const std::string& path);
    const std::vector<std::string>& pendingPaths() const { return pendingPaths_; }

    // The window's rectangle and screen index to and from the "window" section of UIState.
    void saveGeometryToUiState();
    void restoreGeometryFromUiState();

    // Every build step is done: the workspaces are built and the window follows UIState.
    bool complete() const { return complete_; }
    // A close request waits for the window to settle.
    bool closeRequestKept() const { return closeRequested_; }

    BrowserWorkspace* browserWorkspace() const { return browserWorkspace_; }
    EditorWorkspace* editorWorkspace() const { return editorWorkspace_; }
    VariantsWorkspace* variantsWorkspace() const { return variantsWorkspace_; }

public slots:
    void timer_CloseWindowRequest();
    void timer_CommandLineAccept();

private slots:
    void onApplicationStateChanged(Qt::ApplicationState state);

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // One part of the window's build, made on a turn of the event loop of its own; a part made in
    // pieces returns false until its last piece is made, each piece on a turn of its own.
    struct BuildStep {
        const char* name;
        bool (MainWindow::*make)();
    };
    static const BuildStep kBuildSteps[];

    void buildMenuBar();
    // Makes the next build step, unless a close request is pending: the program then quits
    // without the rest. The one place that decides whether the build goes on.
    void buildNextStep();
    template <class Workspace, class... Arguments> Workspace* addWorkspace(Arguments... arguments);
    bool makeFrame();
    bool makeBrowserWorkspace();
    bool makeEditorWorkspace();
    bool addEditorTool();
    bool makeVariantsWorkspace();
    bool completeInitialization();
    void connectControls();
    // Keeps a request to close (this window's, as it arrives or as it is delivered, or the wait
    // window's) until it is answered.
    void takeCloseRequest();
    // Where the window is, for the answer to a close request.
    CloseSituation closeSituation() const;
    // The editor's Close for a request answered so; the request taken again should the editor
    // have been left before the Close was made.
    void leaveEditor();
    void updateFromUiState(const UIState& state);
    void installNotificationPresenter();
    void showNotification(const std::string& text, NoticeShowing showing);
    void askInNotice(const std::string& text, std::vector<UIStateStore::NoticeAnswer> answers);

    // Toasts asked for before the workspaces exist (a damaged catalog found during start-up):
    // shown over the complete window.
    struct HeldNotification {
        std::string text;
        NoticeShowing showing;
        std::vector<UIStateStore::NoticeAnswer> answers; // a notice that asks
    };
    std::vector<HeldNotification> heldNotifications_;
    rx::CompositeDisposable subscriptions_;
    std::vector<std::string> pendingPaths_;
    BrowserWorkspace* browserWorkspace_ = nullptr;
    EditorWorkspace* editorWorkspace_ = nullptr;
    VariantsWorkspace* variantsWorkspace_ = nullptr;
    bool complete_ = false;
    std::size_t builtSteps_ = 0;
    std::chrono::steady_clock::duration stepTime_{}; // the current step's pieces so far
    QTimer buildTimer_; // the next build step, on a turn of the loop after the last one
    bool closeRequested_ = false; // asked for and not yet answered
    ShownWorkspace shown_ = ShownWorkspace::none; // what updateFromUiState put on screen
    std::optional<std::size_t> editorLeftAtRun_; // the command runs made when the editor was last left
    QMetaObject::Connection editorCloseMade_;    // the Close of leaveEditor, once made
    std::unique_ptr<ArrivingCloseRequests> arrivingCloses_; // seen before a question can block them
    QTimer closeTimer_;
    QTimer commandLineTimer_;
};

} // namespace lumivant
