/*
 * Keeps one waiting window on screen for as long as some device manager is reported as waited for.
 * The subscription gathers the waiting managers in a set and creates or removes the window as that
 * set fills or empties. The window itself runs a timer for its dots and hands outside close
 * requests to the main window.
 */
#include "ui/GpuCompileDialog.h"

#include "app/UIStateStore.h"
#include "session/DeviceManager.h"
#include "ui/widgets/StyleSheet.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>
#include <set>

namespace lumivant {

namespace {
constexpr int kTickMs = 1000;
} // namespace

rx::Disposable GpuCompileDialog::showWhileDevicesPrepare() {
    // On the application's thread, where the news comes.
    struct Shown {
        // The addresses serve as identities and are not dereferenced. A set makes repeated news of
        // one manager count once: when A and B wait and A ends, the window stays until B ends too.
        std::set<const void*> waitedFor; // the managers
        QPointer<GpuCompileDialog> window;
    };
    return GpuDeviceManager::waitSubject().subscribe([shown = std::make_shared<Shown>()](DeviceWait news) {
        if (news.waiting) {
            shown->waitedFor.insert(news.manager);
        } else {
            shown->waitedFor.erase(news.manager);
        }
        if (!shown->waitedFor.empty()) {
            // Widgets need a QApplication; under a plain QCoreApplication the cast gives null and
            // the waits are tracked without a window.
            if (!shown->window && qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
                shown->window = new GpuCompileDialog;
                shown->window->show();
            }
        } else if (GpuCompileDialog* window = shown->window.data()) {
            // Cleared first, so a wait that begins before the deferred deletion has run gets a
            // window of its own.
            shown->window.clear();
            window->close();
            window->deleteLater();
        }
    });
}

GpuCompileDialog::GpuCompileDialog()
    : messageLabel_(new QLabel(QStringLiteral("Please wait while Lumivant prepares GPU cache"), this)),
      dotsLabel_(new QLabel(this)), tickTimer_(new QTimer(this)) {
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    // Otherwise Qt could take the closing of this window for the closing of the last one and end
    // the application.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(QStringLiteral("Please wait"));
    setWidgetClassAndStyleSheet(this, QStringLiteral("dialog"), appStyleSheet());
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(messageLabel_);
    layout->addWidget(dotsLabel_);

    QObject::connect(tickTimer_, &QTimer::timeout, this, [this] { tick(); });
    tickTimer_->start(kTickMs);
    adjustSize();
}

void GpuCompileDialog::tick() {
    ++tickCount_;
    // For example, tick 23 shows three dots, as 23 mod 10 is 3.
    dotsLabel_->setText(QString(tickCount_ % 10, QLatin1Char('.')));
}

void GpuCompileDialog::closeEvent(QCloseEvent* event) {
    // The program's own closing (the work has ended) is not spontaneous.
    QWidget* mainWindow = UIStateStore::instance().mainWindow;
    // Without a registered main window nobody could take the request, so the dialog then closes
    // itself.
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
