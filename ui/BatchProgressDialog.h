#pragma once
// The window over a running batch export: every 150 ms it shows which image the processor works
// on; "Stop Batch" asks the processor to stop after the current image; at the end it offers to
// open the destination folder. Escape and the window's close button do nothing: it closes only
// through its own buttons, once the run has finished or stopped. The end reads "Export complete"
// or "Export stopped", followed by " (N failed)" and, below, which files and why when images were
// not written.
// GUI thread only; it reads the processor's counters and never waits for its worker.
#include <QDialog>
#include <QTimer>

#include <functional>
#include <string>

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace lumivant {

class BatchProcessor;
struct BatchRequest;

class BatchProgressDialog : public QDialog {
    Q_OBJECT
public:
    // Opens a folder in the file manager.
    using Reveal = std::function<void(const std::string& folder)>;

    // Over the application's processor, revealing through the desktop's file manager.
    BatchProgressDialog();
    BatchProgressDialog(BatchProcessor& processor, Reveal reveal);

    void accept() override {}
    void reject() override {}

    void poll();
    void stopClicked();
    void revealClicked();

    QLabel* statusLabel() const { return status_; }
    QPushButton* stopButton() const { return stop_; }
    QPushButton* revealButton() const { return reveal_; }

private:
    // The closable end: the text (with the failures and their reasons), "Close" enabled.
    void showEnd(const QString& text);

    BatchProcessor& processor_;
    Reveal revealFolder_;
    QLabel* status_;
    QHBoxLayout* statusRow_;
    QPushButton* stop_;
    QPushButton* reveal_;
    QTimer timer_;
    bool stopClicked_ = false;
    bool ended_ = false;
};

// Starts the request on the processor and shows the progress dialog until it is closed.
void runBatchWithProgress(const BatchRequest& request, BatchProcessor& processor, BatchProgressDialog::Reveal reveal);
void runBatchWithProgress(const BatchRequest& request);

} // namespace lumivant
