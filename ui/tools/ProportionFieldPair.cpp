#include "ui/tools/ProportionFieldPair.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>

namespace lumivant {

ProportionFieldPair::ProportionFieldPair(QLineEdit* first, QLineEdit* second)
    : QObject(first), first_(first), second_(second) {
    QWidget::setTabOrder(first_, second_);
    for (QLineEdit* field : {first_, second_}) {
        connect(field, &QLineEdit::editingFinished, this, [this, field] { editingFinished(field); });
        field->installEventFilter(this);
    }
}

bool ProportionFieldPair::inPair(const QObject* widget) const { return widget == first_ || widget == second_; }

// The focus has moved by the time a field hears that its editing ended (Return keeps it there).
void ProportionFieldPair::editingFinished(QLineEdit* field) {
    const QWidget* focus = QApplication::focusWidget();
    if (inPair(focus) && focus != field) {
        typedOn_ = true;
        return;
    }
    typedOn_ = false;
    emit left();
}

// A field left unchanged ends no editing: the typing carried over from the other field is taken
// when the focus leaves the pair from it.
bool ProportionFieldPair::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut && typedOn_ && inPair(watched) &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason && !inPair(QApplication::focusWidget())) {
        typedOn_ = false;
        emit left();
    }
    return false;
}

} // namespace lumivant
