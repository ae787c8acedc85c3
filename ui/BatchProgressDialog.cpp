/*
 * Shows a batch run's progress in a modal dialog by asking the processor for its state on a timer,
 * rather than by receiving signals from it. poll moves the dialog from running to ended through
 * showEnd, and stopClicked and poll share the flags that tell a pending stop from a finished run.
 * The runBatchWithProgress functions start the run and then hold the caller in the dialog until it
 * closes.
 */
#include "ui/BatchProgressDialog.h"

#include "catalog/FsUtil.h"
#include "session/BatchProcessor.h"
#include "ui/widgets/StyleSheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace lumivant {

namespace {
void revealInFileManager(const std::string& folder) { fsutil::revealInFileManager(folder); }
} // namespace

BatchProgressDialog::BatchProgressDialog() : BatchProgressDialog(BatchProcessor::instance(), revealInFileManager) {}

BatchProgressDialog::BatchProgressDialog(BatchProcessor& processor, Reveal reveal)
    : QDialog(nullptr), processor_(processor), revealFolder_(std::move(reveal)) {
    // Asking for the id forces the native window to be created now, before the styling below.
    winId();
    setStyleSheet(appStyleSheet());
    setProperty("tool25Body", true);
    setFixedSize(400, 130);
    setWindowTitle(QStringLiteral("Export progress"));
    setWidgetClassAndStyleSheet(this, QStringLiteral("dialog"), appStyleSheet());

    status_ = new QLabel(QStringLiteral("Starting batch..."), this);
    stop_ = new QPushButton(QStringLiteral("Stop Batch"), this);
    stop_->setFixedWidth(160);
    reveal_ = new QPushButton(QStringLiteral("Reveal Destination Folder"), this);
    reveal_->setFixedWidth(160);

    auto* layout = new QVBoxLayout(this);
    statusRow_ = new QHBoxLayout;
    statusRow_->addWidget(status_, 0, Qt::AlignHCenter);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setAlignment(Qt::AlignHCenter);
    buttonRow->addWidget(stop_);
    buttonRow->addWidget(reveal_);
    layout->addLayout(statusRow_);
    layout->addLayout(buttonRow);
    // Stays hidden unless the run completes; a stopped run never offers it.
    reveal_->hide();

    connect(stop_, &QPushButton::released, this, &BatchProgressDialog::stopClicked);
    connect(&timer_, &QTimer::timeout, this, &BatchProgressDialog::poll);
    // Progress is read about seven times a second, so the text may skip images that finish faster
    // than that.
    timer_.setInterval(150);
    timer_.start();
}

// Ends the polling first, so the final text is not overwritten, and sets ended_, which turns the
// next click on the stop button into a close.
void BatchProgressDialog::showEnd(const QString& text) {
    timer_.stop();
    ended_ = true;
    const int failed = processor_.failedCount();
    if (failed == 0) {
        status_->setText(text);
    } else {
        status_->setText(text + QStringLiteral(" (%1 failed)\n").arg(failed) +
                         QString::fromStdString(batchFailureSummary(processor_.failures())));
        // The failures' lines wrap within the width; the window grows to show them whole.
        status_->setWordWrap(true);
        status_->setAlignment(Qt::AlignHCenter);
        // Clearing the item's alignment lets the label fill the row's width, which the wrapping
        // needs; the text itself is still centred by the line above.
        statusRow_->setAlignment(status_, Qt::Alignment());
        // Only grows: a layout needing 90 px keeps the height of 130, one needing 210 raises it to
        // 210.
        setFixedHeight(std::max(height(), layout()->totalHeightForWidth(width())));
    }
    stop_->setText(QStringLiteral("Close"));
    stop_->setEnabled(true);
}

void BatchProgressDialog::poll() {
    // Tested before completion, so a requested stop that took effect is reported as stopped. While
    // a stop is pending and neither state is reached, no branch runs and the text stays as it was.
    if (stopClicked_ && processor_.isStopped()) {
        showEnd(QStringLiteral("Export stopped"));
    } else if (processor_.isFinished()) {
        // Also after a stop click that came after the last image: the run finished whole.
        showEnd(QStringLiteral("Export complete"));
        reveal_->show();
        connect(reveal_, &QPushButton::released, this, &BatchProgressDialog::revealClicked, Qt::UniqueConnection);
    } else if (!stopClicked_) {
        // The index counts from zero: index 0 of 12 jobs reads "Processing image 1 of 12".
        status_->setText(
            QStringLiteral("Processing image %1 of %2").arg(processor_.currentIndex() + 1).arg(processor_.jobCount()));
    }
}

void BatchProgressDialog::stopClicked() {
    if (ended_) {
        done(1); // the button reads "Close"
        return;
    }
    if (processor_.isStopped() || processor_.isFinished()) {
        poll(); // the run ended before the last poll saw it: show its end, closable
        return;
    }
    // The stop is only requested here; the disabled button prevents a second request until a later
    // poll sees the end and showEnd enables it again.
    stopClicked_ = true;
    processor_.requestStop();
    stop_->setText(QStringLiteral("Stopping.."));
    stop_->setEnabled(false);
}

void BatchProgressDialog::revealClicked() {
    revealFolder_(processor_.destinationDir());
    done(1);
}

void runBatchWithProgress(const BatchRequest& request, BatchProcessor& processor, BatchProgressDialog::Reveal reveal) {
    processor.start(request);
    // The dialog keeps a reference to the processor, which must therefore outlive exec; exec
    // returns once a handler calls done or the dialog is dismissed.
    BatchProgressDialog dialog(processor, std::move(reveal));
    dialog.exec();
}

void runBatchWithProgress(const BatchRequest& request) {
    runBatchWithProgress(request, BatchProcessor::instance(), revealInFileManager);
}

} // namespace lumivant
