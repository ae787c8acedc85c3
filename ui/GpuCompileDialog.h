#pragma once
// The "Please wait" window shown while the GPU program is built for a device: stays on top,
// leaves the rest of the application usable, and adds a full stop every second (one to nine,
// then none, over and over) so the user sees that work goes on. A close request the window system
// hands it (its close button, or one sent to any of the program's windows) is the program's: it is
// passed to the main window, which quits or leaves the editor, and the window stays until the
// work it waits for ends. It never keeps the program from quitting.
//
//   static const rx::Disposable shown = GpuCompileDialog::showWhileDevicesPrepare(); // at start-up
#include "app/Subject.h"

#include <QDialog>
#include <QString>

class QCloseEvent;
class QLabel;
class QTimer;

namespace lumivant {

class GpuCompileDialog : public QDialog {
    Q_OBJECT

public:
    // Follows the device managers' news of their waits (GpuDeviceManager::waitSubject): one window
    // while any of them is waited for, none in a program without widgets. For as long as the
    // disposable lives.
    static rx::Disposable showWhileDevicesPrepare();

    GpuCompileDialog();

    // One timer tick: the dots label shows tickCount mod 10 full stops.
    void tick();

    int tickCount() const { return tickCount_; }
    QString message() const;
    QString dots() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* messageLabel_;
    QLabel* dotsLabel_;
    QTimer* tickTimer_;
    int tickCount_ = 0;
};

} // namespace lumivant
