/*
 * Builds a small window that stays on top, with a fixed message and a label of dots that a
 * one-second timer redraws. The style sheet source is asked once, in the constructor, so one
 * installed later reaches only the dialogs made after it. Close events are split by origin: the
 * program's own close the dialog, while the window system's are handed to the main window.
 */
#include "session/GpuCompileDialog.h"

#include "app/Log.h"
#include "app/ThreadSafeValue.h"
#include "app/UIStateStore.h"

#include <QCloseEvent>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>
#include <utility>

namespace lumivant {

namespace {
constexpr int kTickMs = 1000;

// Built at the first call, so a source can be installed before a dialog exists.
ThreadSafeValue<GpuCompileDialog::StyleSheetSource>& installedSource() {
    static ThreadSafeValue<GpuCompileDialog::StyleSheetSource> source;
    return source;
}
} // namespace

void GpuCompileDialog::setStyleSheetSource(StyleSheetSource source) { installedSource().set(std::move(source)); }

GpuCompileDialog::GpuCompileDialog()
    : messageLabel_(new QLabel(QStringLiteral("Please wait while Lumivant prepares GPU cache"), this)),
      dotsLabel_(new QLabel(this)), tickTimer_(new QTimer(this)) {
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    setWindowTitle(QStringLiteral("Please wait"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(messageLabel_);
    layout->addWidget(dotsLabel_);

    const StyleSheetSource source = installedSource().get();
    setProperty("class", QStringLiteral("dialog"));
    if (source) {
        try {
            setStyleSheet(source());
        } catch (const std::exception& e) {
            // Unstyled is still a working window.
            log(levels::warning, "[Device Man]", "Style sheet not applied to the GPU cache window:", e.what());
        }
    }

    QObject::connect(tickTimer_, &QTimer::timeout, this, [this] { tick(); });
    tickTimer_->start(kTickMs);
    adjustSize();
}

void GpuCompileDialog::tick() {
    ++tickCount_;
    // Tick 9 shows nine dots, tick 10 gives 10 % 10 = 0 and so an empty label, and tick 11 starts
    // again at one.
    dotsLabel_->setText(QString(tickCount_ % 10, QLatin1Char('.')));
}

void GpuCompileDialog::closeEvent(QCloseEvent* event) {
    // The program's own closing (the work has ended) is not spontaneous.
    QWidget* mainWindow = UIStateStore::instance().mainWindow;
    // Without a main window there is nothing to pass the request to, so the dialog closes itself.
    if (!event->spontaneous() || mainWindow == nullptr) {
        QDialog::closeEvent(event);
        return;
    }
    // Taken by this window alone, the request would be lost: it would go, and the program go on.
    event->ignore();
    mainWindow->close();
}

QString GpuCompileDialog::message() const { return messageLabel_->text(); }

QString GpuCompileDialog::dots() const { return dotsLabel_->text(); }

} // namespace lumivant
