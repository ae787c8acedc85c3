#pragma once
// The application's one main window: so far its frame (menu bar, workspace area, status bar),
// its registration with the UI state store and the command-line entries handed to it.
#include <QMainWindow>
#include <QStringList>

class QTimer;

namespace lumivant {

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Logs "Initialize", becomes the UI state store's main window and takes the stored geometry.
    void initialize();

    // Queues a file name (UTF-8) from the command line or the system and restarts the 500 ms
    // timer that takes the queued entries.
    void acceptCommandLine(const std::string& fileName);
    const QStringList& pendingCommandLine() const { return pendingCommandLine_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void timer_CommandLine();
    void buildFrame();

    QStringList pendingCommandLine_;
    QTimer* commandLineTimer_ = nullptr;
};

} // namespace lumivant
