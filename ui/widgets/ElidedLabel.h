#pragma once
// A one-line label that fits any width its layout gives it: a text wider than the label is drawn
// with its middle elided, and the whole text shows as the label's tooltip on hover. text() stays
// the whole text. For status lines that name files, whose names may be longer than the window.
#include <QLabel>

namespace lumivant {

class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    // Room for the ellipsis only: the layout may give the label less than its text's width.
    QSize minimumSizeHint() const override;
    // The text is wider than the label shows it.
    bool elided() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
};

} // namespace lumivant
