#pragma once
// The crop tool's two proportion fields typed as one entry: the entry is taken (`left`) when the
// typing leaves the pair (Return in either field, or the focus going anywhere but the other
// field, a popup aside), never at a keystroke and not when Tab or a click moves it from one field
// to the other; Tab goes from the first field straight to the second. GUI thread only.
#include <QObject>

class QLineEdit;

namespace lumivant {

class ProportionFieldPair : public QObject {
    Q_OBJECT
public:
    // Both fields made and laid out in the same window; the pair is their child.
    ProportionFieldPair(QLineEdit* first, QLineEdit* second);

signals:
    void left();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool inPair(const QObject* widget) const;
    void editingFinished(QLineEdit* field);

    QLineEdit* first_;
    QLineEdit* second_;
    bool typedOn_ = false; // one field's typing ended by a move to the other: taken when the pair is left
};

} // namespace lumivant
