#include "ui/MainWindow.h"

#include "app/ExitDeadline.h"
#include "app/Log.h"
#include "app/Settings.h"
#include "app/UIStateStore.h"
#include "commands/Command.h"
#include "commands/CommandKeys.h"
#include "commands/CommandManager.h"
#include "commands/CommandRunQueue.h"
#include "commands/MenuBarMenus.h"
#include "commands/MenuBuilder.h"
#include "imaging/DisplayScreens.h"
#include "imaging/FileKinds.h"
#include "ui/ArrivingCloseRequests.h"
#include "ui/CommandHandlerLinks.h"
#include "ui/Notification.h"
#include "ui/NotificationRow.h"
#include "ui/widgets/StyleSheet.h"
#include "ui/workspaces/BrowserWorkspace.h"
#include "ui/workspaces/EditorWorkspace.h"
#include "ui/workspaces/VariantsWorkspace.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QScreen>
#include <QWindow>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

namespace lumivant {

namespace {
constexpr std::string_view kMainWindowTag = "[Window]";

// The local files among the URLs, as UTF-8 paths in their order; other URLs give nothing.
std::vector<std::string> localPaths(const QList<QUrl>& urls) {
    std::vector<std::string> paths;
    for (const QUrl& url : urls) {
        if (url.isLocalFile()) {
            paths.push_back(url.toLocalFile().toStdString());
        }
    }
    return paths;
}

// The paths the editor can open: a supported image extension on an existing regular file.
std::vector<std::string> openableImageFiles(const std::vector<std::string>& paths) {
    std::vector<std::string> openable;
    for (const std::string& path : filterSupportedFiles(paths)) {
        std::error_code error;
        if (std::filesystem::is_regular_file(std::filesystem::u8path(path), error)) {
            openable.push_back(path);
        }
    }
    return openable;
}

// LUMIVANT_HOLD_START_AFTER="<step>:<file>[,<step>:<file>...]": once a named step is made, the
// GUI thread waits until its file exists, as a long step would keep it. Read once.
void holdStartIfAsked(std::string_view step) {
    using Holds = std::vector<std::pair<std::string, std::filesystem::path>>;
    static const Holds holds = [] {
        Holds read;
        const char* value = std::getenv(MainWindow::kHoldStartVariable);
        for (std::string_view rest = value != nullptr ? value : ""; !rest.empty();) {
            const std::string_view hold = rest.substr(0, rest.find(','));
            rest.remove_prefix(std::min(rest.size(), hold.size() + 1));
            if (const std::size_t colon = hold.find(':'); colon != std::string_view::npos) {
                read.emplace_back(hold.substr(0, colon), hold.substr(colon + 1));
            }
        }
        return read;
    }();
    for (const auto& [held, release] : holds) {
        if (held != step) continue;
        log(levels::info, kMainWindowTag, "Held after", step);
        std::error_code error;
        while (!std::filesystem::exists(release, error)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::vector<std::string> droppedImageFiles(const QMimeData* data) {
    return data != nullptr && data->hasUrls() ? openableImageFiles(localPaths(data->urls()))
                                               : std::vector<std::string>{};
}
} // namespace

MainWindow::MainWindow() : QMainWindow(nullptr) {
    // Always read again: a sheet loaded earlier in the start-up is replaced by the current resource.
    loadAppStyleSheet();
    setStyleSheet(appStyleSheet());
    setWindowTitle(QStringLiteral("Lumivant"));
    // Each run stops its timer; a new request starts it again. Connected from the start: a request
    // made before the workspaces exist is answered too.
    closeTimer_.setSingleShot(true);
    connect(&closeTimer_, SIGNAL(timeout()), this, SLOT(timer_CloseWindowRequest()));
    commandLineTimer_.setSingleShot(true);
    // A timer, not a posted call: once a timer has run, Qt's loop reads the window system's events
    // before it runs timers again, so a close request that came during a step is seen before the next.
    buildTimer_.setSingleShot(true);
    buildTimer_.setTimerType(Qt::PreciseTimer); // due 100 ms after the frame, never a coarse timer's 5 % early
    connect(&buildTimer_, &QTimer::timeout, this, [this] { buildNextStep(); });
}

MainWindow::~MainWindow() {
    log(levels::info, kMainWindowTag, "Destroyed window");
    subscriptions_.dispose();
    UIStateStore& store = UIStateStore::instance();
    if (store.mainWindow == this) {
        store.mainWindow = nullptr;
        store.ready = false;
        store.setNotificationPresenter({});
        store.setQuestionPresenter({});
    }
}

void MainWindow::initialize() {
    log(levels::info, kMainWindowTag, "Initialize");
    buildMenuBar();
    winId();
    UIStateStore& store = UIStateStore::instance();
    store.mainWindow = this;
    // Pictures made off the GUI thread take the screen's name and pixel ratio from the copies kept
    // there: they follow the window to every screen it is shown on.
    connect(windowHandle(), &QWindow::screenChanged, this, [] { refreshScreenNames(); });
    installNotificationPresenter();
    arrivingCloses_ = std::make_unique<ArrivingCloseRequests>(*this, [this] { takeCloseRequest(); });
    store.uiState().editor.view.preview = true;
    buildTimer_.start(kCompletionDelayMs);
    restoreGeometryFromUiState();
}

void MainWindow::buildMenuBar() {
    for (const menu::MenuDefinition& definition : {menu_defs::editMenu(), menu_defs::mainViewMenu(), menu_defs::toolsMenu()})
        menu::addMenuBarMenu(menuBar(), definition);
}

void MainWindow::installNotificationPresenter() {
    UIStateStore::instance().setNotificationPresenter([this](const std::string& text, NoticeShowing showing) {
        if (browserWorkspace_ == nullptr) {
            heldNotifications_.push_back({text, showing, {}});
            return;
        }
        showNotification(text, showing);
    });
    UIStateStore::instance().setQuestionPresenter(
        [this](const std::string& text, std::vector<UIStateStore::NoticeAnswer> answers) {
            if (browserWorkspace_ == nullptr) {
                heldNotifications_.push_back({text, NoticeShowing{}, std::move(answers)});
                return;
            }
            askInNotice(text, std::move(answers));
        },
        [this](const std::string& text) {
            std::erase_if(heldNotifications_, [&](const HeldNotification& held) {
                return !held.answers.empty() && held.text == text;
            });
            if (browserWorkspace_ != nullptr) browserWorkspace_->questionRow()->withdraw(QString::fromStdString(text));
        });
}

// In the browser's row of questions: a question asks about what the browser shows.
void MainWindow::askInNotice(const std::string& text, std::vector<UIStateStore::NoticeAnswer> answers) {
    std::vector<Notification::Answer> buttons;
    for (UIStateStore::NoticeAnswer& answer : answers) {
        buttons.emplace_back(QString::fromStdString(answer.caption), std::move(answer.act));
    }
    browserWorkspace_->questionRow()->ask(QString::fromStdString(text), std::move(buttons));
}

void MainWindow::showNotification(const std::string& text, NoticeShowing showing) {
    Notification::showOnce(this, QString::fromStdString(text), showing.durationMs,
                           showing.goesWithEditor ? editorWorkspace_ : nullptr);
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    refreshScreenNames();
    UIStateStore& store = UIStateStore::instance();
    store.ready = true;
    store.publish();
}

const MainWindow::BuildStep MainWindow::kBuildSteps[] = {
    {"frame", &MainWindow::makeFrame},
    {"browser", &MainWindow::makeBrowserWorkspace},
    {"editor", &MainWindow::makeEditorWorkspace},
    {"tools", &MainWindow::addEditorTool}, // one tool a turn: together they took seconds on a loaded core
    {"variants", &MainWindow::makeVariantsWorkspace},
    {"complete", &MainWindow::completeInitialization},
};

void MainWindow::buildNextStep() {
    // The close timer quits: nothing built any more is needed (CloseRequestRule.h).
    if (closeRequested_) {
        log(levels::info, kMainWindowTag, "Build left for a close request before", kBuildSteps[builtSteps_].name);
        return;
    }
    const BuildStep& step = kBuildSteps[builtSteps_];
    const auto started = std::chrono::steady_clock::now();
    const bool made = (this->*step.make)();
    stepTime_ += std::chrono::steady_clock::now() - started;
    if (made) {
        ++builtSteps_;
        log(levels::info, kMainWindowTag, "Built", step.name, "in",
            std::chrono::duration_cast<std::chrono::milliseconds>(std::exchange(stepTime_, {})).count(), "ms");
        holdStartIfAsked(step.name);
    }
    if (builtSteps_ < std::size(kBuildSteps)) buildTimer_.start(0);
}

bool MainWindow::makeFrame() {
    setProperty("class", "mainWindow");
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    auto* central = new QWidget(this);
    setCentralWidget(central);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    return true;
}

// Each workspace made in place (one that changed parents would have its whole subtree polished
// again) and hidden until the last step shows the current one.
template <class Workspace, class... Arguments> Workspace* MainWindow::addWorkspace(Arguments... arguments) {
    auto* workspace = new Workspace(centralWidget(), arguments...);
    workspace->hide();
    centralWidget()->layout()->addWidget(workspace);
    return workspace;
}

bool MainWindow::makeBrowserWorkspace() {
    browserWorkspace_ = addWorkspace<BrowserWorkspace>();
    return true;
}

bool MainWindow::makeEditorWorkspace() {
    editorWorkspace_ = addWorkspace<EditorWorkspace>(ToolsPanel::Tools::later);
    return true;
}

bool MainWindow::addEditorTool() { return !editorWorkspace_->toolsPanel()->addNextTool(); }

// Reached only through the browser's variants command; shown while its name is current.
bool MainWindow::makeVariantsWorkspace() {
    variantsWorkspace_ = addWorkspace<VariantsWorkspace>();
    return true;
}

bool MainWindow::completeInitialization() {
    connectControls();
    UIStateStore::instance().publish();
    for (HeldNotification& held : std::exchange(heldNotifications_, {})) {
        if (held.answers.empty()) {
            showNotification(held.text, held.showing);
        } else {
            askInNotice(held.text, std::move(held.answers));
        }
    }
    complete_ = true;
    log(levels::info, kMainWindowTag, "Initialized");
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &MainWindow::onApplicationStateChanged);
    setAcceptDrops(true);
    return true;
}

void MainWindow::connectControls() {
    connect(&commandLineTimer_, SIGNAL(timeout()), this, SLOT(timer_CommandLineAccept()));
    // Files handed over while the window was being built, their half second over: opened now.
    if (!pendingPaths_.empty() && !commandLineTimer_.isActive()) commandLineTimer_.start(0);
    subscriptions_ += UIStateStore::instance().uiStateSubject().subscribe(
        [this](const UIState& state) { updateFromUiState(state); });
}

void MainWindow::updateFromUiState(const UIState& state) {
    const bool browser = state.workspace == workspaces::browser || state.workspace == workspaces::fullscreenPreview;
    browserWorkspace_->setVisible(browser);
    editorWorkspace_->setVisible(state.workspace == workspaces::editor);
    variantsWorkspace_->setVisible(state.workspace == workspaces::variants);
    const ShownWorkspace shown = state.workspace == workspaces::fullscreenPreview ? ShownWorkspace::fullscreenPreview
                                 : browser                                       ? ShownWorkspace::browser
                                 : state.workspace == workspaces::editor          ? ShownWorkspace::editor
                                 : state.workspace == workspaces::variants        ? ShownWorkspace::variants
                                                                                  : ShownWorkspace::none;
    if (shown_ == ShownWorkspace::editor && shown != ShownWorkspace::editor) {
        editorLeftAtRun_ = CommandRunQueue::instance().made();
    }
    shown_ = shown;
}

void MainWindow::restoreGeometryFromUiState() {
    const UIState::Window& stored = UIStateStore::instance().uiState().window;
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (stored.screen < 0 || stored.screen >= screens.size()) {
        const QScreen* primary = QGuiApplication::primaryScreen();
        if (primary != nullptr) {
            setGeometry(primary->availableGeometry().adjusted(kFallbackInset, kFallbackInset, -kFallbackInset,
                                                              -kFallbackInset));
        }
        return;
    }
    const QRect available = screens[stored.screen]->availableGeometry();
    const QRect rect(stored.x, stored.y, stored.w, stored.h);
    setGeometry(available.contains(rect) ? rect
                                         : available.adjusted(kFallbackInset, kFallbackInset, -kFallbackInset,
                                                              -kFallbackInset));
}

void MainWindow::saveGeometryToUiState() {
    const QRect rect = geometry();
    const QPoint centre((rect.left() + rect.right()) / 2, (rect.top() + rect.bottom()) / 2);
    const QList<QScreen*> screens = QGuiApplication::screens();
    QScreen* screen = QGuiApplication::screenAt(centre);
    UIState::Window& stored = UIStateStore::instance().uiState().window;
    stored.x = rect.x();
    stored.y = rect.y();
    stored.w = rect.width();
    stored.h = rect.height();
    stored.screen = screen != nullptr ? static_cast<int>(screens.indexOf(screen)) : -1;
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The window never closes through the event: the request is answered by the rule, which in
    // the editor means leaving the editor. Two requests before the answer are one.
    event->ignore();
    takeCloseRequest();
}

void MainWindow::takeCloseRequest() {
    closeRequested_ = true;
    // In the first moments of a start the answer is to quit, before the workspaces are built.
    if (!complete_) {
        closeTimer_.start(0);
    } else if (!closeTimer_.isActive()) {
        closeTimer_.start(kCloseDelayMs);
    }
}

CloseSituation MainWindow::closeSituation() const {
    return CloseSituation{.windowComplete = complete_,
                          .questionShown = QApplication::activeModalWidget() != nullptr,
                          .commandsUnderway = CommandRunQueue::instance().underway() > 0,
                          .shown = shown_};
}

void MainWindow::leaveEditor() {
    const std::shared_ptr<commands::Command> close = CommandManager::instance().command(ck::editor::CloseEditor_Cancel);
    if (!close) return;
    // The Close is the next run made: nothing was underway when the request was answered. Should
    // the editor be left before it all the same, the Close does nothing, and the request it
    // answered is taken again, to be weighed where the window then is.
    const std::size_t askedAt = CommandRunQueue::instance().made();
    editorLeftAtRun_.reset();
    QObject::disconnect(editorCloseMade_);
    editorCloseMade_ = connect(close.get(), &commands::Command::act, this, [this, askedAt] {
        QObject::disconnect(editorCloseMade_);
        if (editorLeftAtRun_ == askedAt && shown_ != ShownWorkspace::editor) takeCloseRequest();
    });
    close->execute(CommandArgs{});
}

void MainWindow::timer_CloseWindowRequest() {
    closeTimer_.stop();
    if (!closeRequested_) return;
    switch (closeAnswerFor(closeSituation())) {
    case CloseAnswer::keep:
        // Weighed again while it is kept; answered once the window settles.
        closeTimer_.start(kCloseDelayMs);
        return;
    case CloseAnswer::quit:
        closeRequested_ = false;
        // The exit's deadline runs from here: a request kept behind a question waited for the
        // user, not for the exit.
        markQuitDecided();
        saveGeometryToUiState();
        log(levels::info, kMainWindowTag, "Close");
        QCoreApplication::exit(0);
        return;
    case CloseAnswer::leaveEditor:
        closeRequested_ = false;
        leaveEditor();
        return;
    case CloseAnswer::ignore:
        closeRequested_ = false;
        return;
    }
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    // Only image files are taken: a drop opens what it carries in the editor.
    if (UIStateStore::instance().isBrowserWorkspace() && !droppedImageFiles(event->mimeData()).empty()) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void MainWindow::dropEvent(QDropEvent* event) {
    if (!UIStateStore::instance().isBrowserWorkspace()) {
        event->ignore();
        return;
    }
    if (const std::vector<std::string> files = droppedImageFiles(event->mimeData()); !files.empty()) {
        links::openFilesInEditor(files);
    }
    event->acceptProposedAction();
}

void MainWindow::acceptCommandLine(const std::string& path) {
    pendingPaths_.push_back(path);
    commandLineTimer_.stop();
    commandLineTimer_.start(kCommandLineDelayMs);
}

void MainWindow::timer_CommandLineAccept() {
    if (!UIStateStore::instance().isBrowserWorkspace()) {
        pendingPaths_.clear();
        return;
    }
    const std::vector<std::string> files = openableImageFiles(pendingPaths_);
    pendingPaths_.clear();
    if (!files.empty()) {
        commandLineTimer_.stop();
        links::openFilesInEditor(files);
    }
}

void MainWindow::onApplicationStateChanged(Qt::ApplicationState state) {
    CommandManager::instance().resetModifiers();
    UIStateStore& store = UIStateStore::instance();
    store.uiState().editor.view.previewOriginal = false;
    store.publish();
    if (state == Qt::ApplicationActive && store.isBrowserWorkspace()) {
        // The folder may have changed while the user was in another application.
        CommandManager::instance().execute(ck::browser::grid::RefreshBrowserImages, CommandArgs{});
    }
}

} // namespace lumivant
