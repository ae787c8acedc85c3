#pragma once
// The frame of every dialog of the application: a native window 600 px wide, styled by the
// application's sheet, with a content area above a centred row of buttons. Escape rejects and
// Return or Enter accept (each can be switched off by a subclass); every other key the dialog
// receives is swallowed. The height is fixed when the dialog is shown. GUI thread only; run
// modally with exec() and read the result before the dialog goes.
#include <QDialog>

class QHBoxLayout;
class QVBoxLayout;

namespace lumivant {

class BaseDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 600;

    explicit BaseDialog(QWidget* parent = nullptr);

    // True after accept(), false after reject() (and before either).
    bool isAccepted() const { return accepted_; }

    void accept() override;
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

    QVBoxLayout* mainLayout_;
    QVBoxLayout* contentLayout_; // subclasses put their content here
    QHBoxLayout* buttonLayout_;  // and their buttons here
    bool acceptOnReturn_ = true;
    bool rejectOnEscape_ = true;
    bool accepted_ = false;
};

} // namespace lumivant
