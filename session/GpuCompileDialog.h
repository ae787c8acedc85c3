#pragma once
// The "Please wait" window shown while the GPU program is built for a device: stays on top,
// leaves the rest of the application usable, and adds a full stop every second (one to nine,
// then none, over and over) so the user sees that work goes on. A close request the window system
// hands it (its close button, or one sent to any of the program's windows) is the program's: it is
// passed to the main window, which quits or leaves the editor, and the window stays until the
// work it waits for ends.
#include <QDialog>
#include <QString>

#include <functional>

class QCloseEvent;
class QLabel;
class QTimer;

namespace lumivant {

class GpuCompileDialog : public QDialog {
    Q_OBJECT

public:
    // The application style sheet comes from the widget layer above the session: start-up
    // installs where the dialog takes it from (loading the sheet first when it is still empty).
    // Without a source the dialog keeps Qt's own look.
    using StyleSheetSource = std::function<QString()>;
    static void setStyleSheetSource(StyleSheetSource source);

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
