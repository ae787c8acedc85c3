#include "ui/MainWindow.h"

#include "app/Log.h"
#include "app/Settings.h"
#include "app/UIStateStore.h"
#include "commands/CommandKeys.h"
#include "commands/CommandManager.h"
#include "ui/Notification.h"
#include "ui/widgets/StyleSheet.h"

#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

namespace lumivant {

namespace {
constexpr std::string_view kTag = "[Window]";
constexpr int kCommandLineDelayMs = 500;
constexpr int kDefaultWidth = 1280;
constexpr int kDefaultHeight = 800;
} // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), commandLineTimer_(new QTimer(this)) {
    // Always read again: a sheet loaded earlier in the start-up is replaced by the current resource.
    loadAppStyleSheet();
    setStyleSheet(appStyleSheet());
    setWindowTitle(QStringLiteral("Lumivant"));
    commandLineTimer_->setSingleShot(true);
    commandLineTimer_->setInterval(kCommandLineDelayMs);
    connect(commandLineTimer_, &QTimer::timeout, this, &MainWindow::timer_CommandLine);
    buildFrame();
}

MainWindow::~MainWindow() {
    UIStateStore& store = UIStateStore::instance();
    if (store.mainWindow == this) {
        store.mainWindow = nullptr;
        store.ready = false;
        store.setNotificationPresenter({});
    }
}

void MainWindow::buildFrame() {
    QMenu* appMenu = menuBar()->addMenu(QStringLiteral("Lumivant"));
    appMenu->addAction(QStringLiteral("Update Film Profiles"), this,
                       [] { CommandManager::instance().execute(ck::global::ShowUpdateProfiles, CommandArgs{}); });
    appMenu->addSeparator();
    appMenu->addAction(QStringLiteral("Quit"), qApp, &QApplication::quit);

    auto* workspace = new QWidget(this);
    workspace->setObjectName(QStringLiteral("workspace"));
    auto* layout = new QVBoxLayout(workspace);
    auto* caption = new QLabel(QStringLiteral("Lumivant"), workspace);
    caption->setAlignment(Qt::AlignCenter);
    layout->addWidget(caption);
    setCentralWidget(workspace);
    statusBar()->setProperty("class", "toolbarPanel");
}

void MainWindow::initialize() {
    log(levels::info, kTag, "Initialize");
    UIStateStore& store = UIStateStore::instance();
    store.mainWindow = this;
    store.setNotificationPresenter([this](const std::string& text, int durationMs) {
        (new Notification(this, QString::fromStdString(text)))->showFor(durationMs);
    });
    const UIState::Window& stored = Settings::instance().ui.window;
    if (stored.w > 0 && stored.h > 0) {
        setGeometry(stored.x, stored.y, stored.w, stored.h);
    } else {
        resize(kDefaultWidth, kDefaultHeight);
    }
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    UIStateStore& store = UIStateStore::instance();
    store.ready = true;
    store.publish();
}

void MainWindow::acceptCommandLine(const std::string& fileName) {
    pendingCommandLine_.append(QString::fromStdString(fileName));
    commandLineTimer_->start();
}

void MainWindow::timer_CommandLine() {
    // Opening the files belongs to the browser and the editor; here they are taken and logged.
    for (const QString& entry : std::as_const(pendingCommandLine_)) {
        log(levels::info, kTag, "Command line entry:", entry);
    }
    pendingCommandLine_.clear();
}

} // namespace lumivant
