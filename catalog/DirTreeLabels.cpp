/*
 * Turns mouse input on the two labels into signals: a left press emits clicked at once, without
 * waiting for the release, and each handler then passes the event on to QLabel.
 */
#include "catalog/DirTreeLabels.h"

#include "ui/widgets/StyleSheet.h"

#include <QMouseEvent>

namespace lumivant {

OpenLabel::OpenLabel(QWidget* parent) : QLabel(parent) {}

OpenLabel::~OpenLabel() = default;

void OpenLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        setProperty("pressed", true);
        // A style sheet rule that selects on a property is not re-evaluated when the property
        // changes, so the label is repolished.
        repolish(this);
        emit clicked();
    }
    QLabel::mousePressEvent(event);
}

void OpenLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        setProperty("pressed", false);
        repolish(this);
    }
    QLabel::mouseReleaseEvent(event);
}

NameLabel::NameLabel(QWidget* parent) : QLabel(parent) {}

NameLabel::~NameLabel() = default;

void NameLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        emit clicked();
    }
    QLabel::mousePressEvent(event);
}

void NameLabel::mouseDoubleClickEvent(QMouseEvent* event) {
    emit doubleClicked();
    QLabel::mouseDoubleClickEvent(event);
}

} // namespace lumivant
