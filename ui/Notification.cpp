#include "ui/Notification.h"

#include <QBoxLayout>
#include <QChildEvent>
#include <QEvent>
#include <QLabel>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>
#include <QPropertyAnimation>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>

namespace lumivant {

namespace {
constexpr int kTop = 100;
constexpr int kFadeMs = 300;
// Room kept between a toast and the window's sides, and between toasts shown at once.
constexpr int kSideMargin = 20;
constexpr int kGap = 8;
// The close button of a notice that stays: inside the box's top right corner, the text kept clear of it.
constexpr int kCloseSide = 24;
constexpr int kCloseInset = 6;
// Room around the answers of a notice that asks.
constexpr int kAnswerMargin = 10;
} // namespace

Notification::Notification(QWidget* parent, const QString& text)
    : QWidget(parent), fadeAnimation(std::make_unique<QPropertyAnimation>(this, "windowOpacity")),
      hideTimer(new QTimer(this)) {
    static std::uint64_t made = 0;
    made_ = ++made; // GUI thread only
    setWindowFlags(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    // A toast is read, not clicked: a click on it goes to what lies beneath (a browser cell, a slider).
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setStyleSheet(QStringLiteral("\n        background-color: rgba(50, 50, 50, 200);\n        color: white;\n"
                                 "        border: 2px solid white;\n        border-radius: 10px;\n"
                                 "        padding: 10px;\n    "));
    label_ = new QLabel(text, this);
    label_->setFont(QFont(QStringLiteral("Arial"), 12));
    // The application's sheet would otherwise give the label its own font.
    label_->setStyleSheet(QStringLiteral("font-family: Arial; font-size: 12pt;"));
    label_->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label_);
    fitWithinParent();
    updatePosition();
    fadeAnimation->setDuration(kFadeMs);
    fadeAnimation->setEasingCurve(QEasingCurve::InOutQuad);
    hideTimer->setSingleShot(true);
    hideTimer->setTimerType(Qt::PreciseTimer); // a coarse one may end the toast a tenth early
    connect(hideTimer, &QTimer::timeout, this, &Notification::fadeOut);
}

Notification::~Notification() {
    if (QWidget* parent = parentWidget()) {
        parent->removeEventFilter(this);
    }
    if (goesWith_ != nullptr) {
        goesWith_->removeEventFilter(this);
    }
}

void Notification::fitWithinParent() {
    if (laidOut_) return; // the layout gives its size
    const QWidget* parent = parentWidget();
    const int room = parent != nullptr ? parent->width() - 2 * kSideMargin : 0;
    // A text longer than the window is wide goes on several lines instead of past both edges.
    if (room > 0 && sizeHint().width() > room) {
        label_->setWordWrap(true);
        setFixedWidth(room);
    }
    adjustSize();
}

void Notification::appear() {
    adjustSize();
    setWindowOpacity(0.0);
    show();
    raise();
    fadeAnimation->setStartValue(0.0);
    fadeAnimation->setEndValue(1.0);
    fadeAnimation->start();
}

void Notification::showFor(int milliseconds) {
    appear();
    // The time counts from the first paint: while the GUI thread is busy (a large image being
    // stored or decoded) a timer started now would run out before the toast was ever on screen.
    shownMs_ = milliseconds;
    if (painted_) hideTimer->start(shownMs_);
}

void Notification::showUntilClosed() {
    // Clicked to be closed, so it takes the clicks that land on it.
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    label_->setStyleSheet(QStringLiteral("font-family: Arial; font-size: 12pt; padding-right: %1px;")
                              .arg(kCloseSide + 2 * kCloseInset));
    closeButton_ = new QToolButton(this);
    closeButton_->setText(QStringLiteral("\u00d7"));
    closeButton_->setToolTip(QStringLiteral("Close"));
    closeButton_->setCursor(Qt::PointingHandCursor);
    closeButton_->setStyleSheet(QStringLiteral("border: none; background: transparent; padding: 0px; "
                                               "font-family: Arial; font-size: 16pt; color: white;"));
    closeButton_->setFixedSize(kCloseSide, kCloseSide);
    connect(closeButton_, &QToolButton::clicked, this, &QWidget::close);
    setMinimumWidth(0);
    setMaximumWidth(QWIDGETSIZE_MAX);
    label_->setWordWrap(false);
    fitWithinParent();
    closeButton_->move(width() - kCloseSide - kCloseInset, kCloseInset);
    closeButton_->raise();
    updatePosition();
    appear();
}

void Notification::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    if (closeButton_ != nullptr && !asking_ && event->button() == Qt::LeftButton) close();
}

void Notification::showAsking(QWidget* parent, const QString& text, std::vector<Answer> answers, QBoxLayout* standIn) {
    for (const Notification* shown : parent->findChildren<Notification*>(Qt::FindDirectChildrenOnly)) {
        if (!shown->isHidden() && shown->asking_ && shown->text() == text) return;
    }
    auto* notice = new Notification(parent, text);
    notice->asking_ = true;
    if (standIn != nullptr) {
        notice->laidOut_ = true;
        notice->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        standIn->addWidget(notice);
    }
    // One box around the text and the buttons: the notice draws it (paintEvent), not its label.
    auto* row = new QHBoxLayout;
    row->setContentsMargins(kAnswerMargin, 0, kAnswerMargin, kAnswerMargin);
    row->addStretch();
    for (auto& [caption, act] : answers) {
        auto* button = new QPushButton(caption, notice);
        button->setCursor(Qt::PointingHandCursor);
        button->setFont(QFont(QStringLiteral("Arial"), 11));
        button->setStyleSheet(QStringLiteral("border: 1px solid white; border-radius: 6px; padding: 4px 14px; "
                                             "background-color: rgba(90, 90, 90, 230); color: white; "
                                             "font-family: Arial; font-size: 11pt;"));
        button->ensurePolished();
        button->setMinimumWidth(button->fontMetrics().horizontalAdvance(caption) + 2 * kAnswerMargin + 28);
        connect(button, &QPushButton::clicked, notice, [notice, act = std::move(act)] {
            const std::function<void()> answer = act; // the notice goes with its buttons
            notice->close();
            if (answer) answer();
        });
        row->addWidget(button);
    }
    row->addStretch();
    static_cast<QVBoxLayout*>(notice->layout())->addLayout(row);
    notice->showUntilClosed();
    notice->label_->setStyleSheet(notice->label_->styleSheet() + QStringLiteral(" border: none; background: transparent;"));
    if (notice->laidOut_) {
        notice->label_->setWordWrap(true); // the row gives the width
    } else {
        notice->adjustSize();
    }
}

void Notification::withdrawAsking(QWidget* parent, const QString& text) {
    for (Notification* shown : parent->findChildren<Notification*>(Qt::FindDirectChildrenOnly)) {
        if (shown->asking_ && shown->text() == text) shown->close();
    }
}

void Notification::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A notice laid out in a row is given its width after it is made.
    if (closeButton_ != nullptr) closeButton_->move(width() - kCloseSide - kCloseInset, kCloseInset);
}

void Notification::showOnce(QWidget* parent, const QString& text, std::optional<int> milliseconds,
                            QWidget* goesWith) {
    for (Notification* shown : parent->findChildren<Notification*>(Qt::FindDirectChildrenOnly)) {
        if (shown->isHidden()) continue; // closed, waiting for its deletion
        if (shown->text().startsWith(text)) return;
        if (text.startsWith(shown->text())) shown->close();
    }
    auto* notice = new Notification(parent, text);
    if (goesWith != nullptr) {
        notice->goesWith_ = goesWith;
        goesWith->installEventFilter(notice);
    }
    if (milliseconds) {
        notice->showFor(*milliseconds);
    } else {
        notice->showUntilClosed();
    }
}

QString Notification::text() const { return label_->text(); }

void Notification::fadeOut() {
    fadeAnimation->stop();
    fadeAnimation->setStartValue(1.0);
    fadeAnimation->setEndValue(0.0);
    connect(fadeAnimation.get(), &QPropertyAnimation::finished, this, &QWidget::close, Qt::UniqueConnection);
    fadeAnimation->start();
}

void Notification::updatePosition() {
    const QWidget* parent = parentWidget();
    if (parent == nullptr || laidOut_) {
        return;
    }
    // Below the toasts shown before it that are still there, never over them.
    int top = kTop;
    // (Not the order of the parent's children: each toast raises itself over widgets added later.)
    for (const Notification* other : parent->findChildren<Notification*>(Qt::FindDirectChildrenOnly)) {
        if (other->made_ < made_ && other->isVisible()) {
            top = std::max(top, other->y() + other->height() + kGap);
        }
    }
    move((parent->width() - width()) / 2, top);
}

void Notification::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (QWidget* parent = parentWidget()) {
        parent->installEventFilter(this);
    }
}

void Notification::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (asking_) {
        // Its box, from the style sheet, around the text and the answers.
        QStyleOption option;
        option.initFrom(this);
        QPainter painter(this);
        style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    }
    if (!painted_) {
        painted_ = true;
        if (shownMs_ >= 0) hideTimer->start(shownMs_);
    }
}

bool Notification::eventFilter(QObject* watched, QEvent* event) {
    // A hide the window system makes (the window minimised) hides what the user comes back to.
    if (watched == goesWith_ && event->type() == QEvent::Hide && !event->spontaneous()) {
        close();
        return false;
    }
    if (watched != parentWidget()) return false;
    // Only a move: a resize leaves the toast where it is.
    if (event->type() == QEvent::Move) {
        updatePosition();
    } else if (event->type() == QEvent::ChildAdded && isVisible()) {
        // A widget made over the window later (the workspaces, built after the window is first
        // shown) would otherwise cover the toast.
        auto* child = static_cast<QChildEvent*>(event)->child();
        if (child != this && child->isWidgetType()) raise();
    }
    return false;
}

} // namespace lumivant
