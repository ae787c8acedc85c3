#pragma once
// A toast: a small rounded box near the top of its parent that fades in, stays for the given time
// and fades out, or, for a notice that must not go unread, stays until the user clicks it or its
// close button; toasts shown at once stack downwards, and a long text wraps within the parent.
// The time counts from its first paint, so a busy GUI thread does not eat it. It stays above widgets added to its parent later, follows its parent when the parent moves, and
// deletes itself once closed so that toasts do not pile up under the window. A toast made while
// others are shown over the same parent goes below them, so that each stays readable. GUI thread
// only.
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QBoxLayout;
class QLabel;
class QToolButton;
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
    // Shows the toast with a close button; it stays until the user clicks it (anywhere on it).
    void showUntilClosed();

    // Shows a toast over the parent unless one still there says the same or more; one that says
    // less (the browser's "The folder a was renamed to b", then the editor's same words with what
    // happens to the open images' edits) gives its place to the new one. One event, one toast.
    // Without a duration it stays until closed. With `goesWith` it closes when that widget is
    // hidden (not when the window is minimised): a notice about what the widget shows.
    static void showOnce(QWidget* parent, const QString& text, std::optional<int> milliseconds,
                         QWidget* goesWith = nullptr);
    // A notice that asks: the text, a button per answer below it and the close button; it stays
    // until an answer is pressed (its action runs, then the notice closes) or it is closed (no
    // action runs). A click on its text does not close it. One still there with the same text
    // is not shown twice. With `standIn` (a layout of the parent's) it stands in that layout, as
    // wide as the layout gives it, its text wrapped, instead of over the parent.
    using Answer = std::pair<QString, std::function<void()>>;
    static void showAsking(QWidget* parent, const QString& text, std::vector<Answer> answers,
                           QBoxLayout* standIn = nullptr);
    // Closes the notices over or in the parent that ask with this text; no answer runs.
    static void withdrawAsking(QWidget* parent, const QString& text);
    bool asking() const { return asking_; }
    QString text() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void fadeOut();
    // Centred near the top of the parent, below the toasts shown before it that are still there.
    void updatePosition();

private:
    // A text wider than the parent (less a margin each side) is wrapped to that width.
    void fitWithinParent();
    void appear();


    QLabel* label_ = nullptr;
    QPointer<QWidget> goesWith_; // closes the toast when hidden
    QToolButton* closeButton_ = nullptr; // only while it stays until closed
    bool asking_ = false;                // closed only by its buttons
    bool laidOut_ = false;               // placed by a layout of its parent's, not over the parent
    std::uint64_t made_ = 0; // the order toasts were made in
    std::unique_ptr<QPropertyAnimation> fadeAnimation; // without parent, like the widget's opacity it drives
    QTimer* hideTimer;
    int shownMs_ = -1;     // the time given to showFor; -1 before it
    bool painted_ = false; // the hide timer starts with the first paint
};

} // namespace lumivant
