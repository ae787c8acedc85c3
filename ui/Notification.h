#pragma once
// A toast: a small rounded box near the top of its parent that fades in, stays for the given time
// and fades out. The time counts from its first paint, so a busy GUI thread does not eat it. It
// stays above widgets added to its parent later, follows its parent when the parent moves, and
// deletes itself once closed so that toasts do not pile up under the window. A toast made while
// others are shown over the same parent goes below them, so that each stays readable. GUI thread
// only.
#include <QWidget>

#include <memory>

class QPropertyAnimation;
class QTimer;

namespace lumivant {

class Notification : public QWidget {
    Q_OBJECT
public:
    Notification(QWidget* parent, const QString& text);
    ~Notification() override;

    // Shows the toast and starts the fade-out after `milliseconds`.
    void showFor(int milliseconds);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private slots:
    void fadeOut();
    void updatePosition();

private:
    std::unique_ptr<QPropertyAnimation> fadeAnimation; // without parent, like the widget's opacity it drives
    QTimer* hideTimer;
    int top_;              // its distance from the parent's top, taken when it is made
    int shownMs_ = -1;     // the time given to showFor; -1 before it
    bool painted_ = false; // the hide timer starts with the first paint
};

} // namespace lumivant
