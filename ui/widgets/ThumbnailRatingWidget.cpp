#include "ui/widgets/ThumbnailRatingWidget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace lumivant {

ThumbnailRatingWidget::ThumbnailRatingWidget(int starSize, int spacing, QColor filled, QColor empty, QColor blink,
                                             QWidget* parent)
    : QWidget(parent), starSize_(starSize), spacing_(spacing), filled_(filled), empty_(empty), blink_(blink),
      blinkTimer_(new QTimer(this)) {
    setMouseTracking(true);
    setMinimumSize(sizeHint());
    blinkTimer_->setInterval(kBlinkMs);
    connect(blinkTimer_, SIGNAL(timeout()), this, SLOT(stopBlink()));
}

QSize ThumbnailRatingWidget::sizeHint() const { return {kStars * starSize_ + (kStars - 1) * spacing_, starSize_}; }

void ThumbnailRatingWidget::setRating(int rating) {
    if (rating < 0 || rating > kStars || rating == rating_) {
        return;
    }
    rating_ = rating;
    update();
}

int ThumbnailRatingWidget::starAt(double x) const { return static_cast<int>(x / (starSize_ + spacing_) + 1); }

void ThumbnailRatingWidget::mousePressEvent(QMouseEvent* event) {
    // The star under the press itself: no move may have come since the cell appeared under the
    // mouse (a scrolled grid), and an older hover count would set another cell's star.
    hoverCount_ = starAt(event->position().x());
    blinkIndex_ = hoverCount_ - 1;
    // A count right of the stars is refused: the rating stays and is reported as it is.
    setRating(hoverCount_ == rating_ ? 0 : hoverCount_);
    emit ratingChanged(rating_);
    blinkTimer_->start();
    update();
}

void ThumbnailRatingWidget::mouseDoubleClickEvent(QMouseEvent*) {
    // The second click of a double click is not a press: a quick double click acts as one click.
}

void ThumbnailRatingWidget::mouseMoveEvent(QMouseEvent* event) {
    if (!mouseInside_) {
        return;
    }
    if (const int count = starAt(event->position().x()); count != hoverCount_) {
        hoverCount_ = count;
        update();
    }
}

void ThumbnailRatingWidget::enterEvent(QEnterEvent*) { mouseInside_ = true; }

void ThumbnailRatingWidget::leaveEvent(QEvent*) {
    hoverCount_ = 0;
    mouseInside_ = false;
    update();
}

void ThumbnailRatingWidget::stopBlink() {
    blinkTimer_->stop();
    blinkIndex_ = -1;
    update();
}

void ThumbnailRatingWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(starSize_);
    painter.setFont(font);
    const QFontMetrics metrics = painter.fontMetrics();
    const int baseline = (starSize_ - metrics.height()) / 2 + metrics.ascent();
    const QString star(QChar(0x2605));
    for (int i = 0; i < kStars; ++i) {
        const QColor& colour = i == blinkIndex_                      ? blink_
                               : (i < hoverCount_ && mouseInside_) ? filled_
                               : i < rating_                       ? filled_
                                                                   : empty_;
        painter.setPen(colour);
        painter.drawText(i * (starSize_ + spacing_), baseline, star);
    }
}

} // namespace lumivant
