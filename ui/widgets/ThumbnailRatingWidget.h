#pragma once
// An image's rating as a row of five stars ("★" in Arial at the star size). The stars up to the
// one under the mouse preview filled, never fewer than the rating. A press on a star sets the
// rating to its number, on the star of the current rating clears it, and always reports the
// rating it leaves (ratingChanged); the pressed star shows the blink colour for 200 ms. A double
// click adds nothing. The owner stores the rating and calls setRating. GUI thread only.
#include <QColor>
#include <QWidget>

class QTimer;

namespace lumivant {

class ThumbnailRatingWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kStars = 5;
    static constexpr int kBlinkMs = 200;

    explicit ThumbnailRatingWidget(int starSize = 30, int spacing = 5, QColor filled = QColor(255, 255, 0),
                                   QColor empty = QColor(192, 192, 192), QColor blink = QColor(255, 0, 0),
                                   QWidget* parent = nullptr);

    // 0 (none) to 5; anything else, or the current rating, changes nothing. Emits nothing.
    void setRating(int rating);
    int rating() const { return rating_; }
    // The star under the mouse (1 for the first; above 5 right of the stars), 0 for none.
    int hoverCount() const { return hoverCount_; }

    QSize sizeHint() const override;

signals:
    void ratingChanged(int newRating);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private slots:
    void stopBlink();

private:
    int starAt(double x) const;

    int rating_ = 0;
    int hoverCount_ = 0;
    int blinkIndex_ = -1;
    const int starSize_;
    const int spacing_;
    bool mouseInside_ = true;
    const QColor filled_;
    const QColor empty_;
    const QColor blink_;
    QTimer* blinkTimer_;
};

} // namespace lumivant
