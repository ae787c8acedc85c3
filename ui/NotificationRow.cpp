/*
 * Keeps a row of notices that hides itself when the last one goes. ask() lets Notification put the
 * notice into the row's layout and then watches it; its hide or its destruction leads to
 * hideWhenEmpty(). No list of questions is stored: questions() derives it from the direct children
 * whenever it is needed.
 */
#include "ui/NotificationRow.h"

#include <QEvent>
#include <QHBoxLayout>

#include <algorithm>

namespace lumivant {

namespace {
// Room around the questions, within the grid's column.
constexpr int kRowMargin = 6;
} // namespace

NotificationRow::NotificationRow(QWidget* parent) : QWidget(parent), layout_(new QHBoxLayout(this)) {
    layout_->setContentsMargins(kRowMargin, kRowMargin, kRowMargin, kRowMargin);
    layout_->setSpacing(kRowMargin);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    hide();
}

void NotificationRow::ask(const QString& text, std::vector<Notification::Answer> answers) {
    // showAsking() returns nothing, so a new notice is found by comparing the children before and
    // after. A repeated text adds none, and the standing notice gets no second connection.
    const std::vector<Notification*> before = questions();
    Notification::showAsking(this, text, std::move(answers), layout_);
    for (Notification* question : questions()) {
        if (std::find(before.begin(), before.end(), question) != before.end()) continue;
        question->installEventFilter(this);
        connect(question, &QObject::destroyed, this, [this] { hideWhenEmpty(); });
    }
    if (!questions().empty()) show();
}

void NotificationRow::withdraw(const QString& text) { Notification::withdrawAsking(this, text); }

std::vector<Notification*> NotificationRow::questions() const {
    std::vector<Notification*> standing;
    for (Notification* notice : findChildren<Notification*>(Qt::FindDirectChildrenOnly)) {
        // Not isVisible(): a notice shown inside a still hidden row is not visible yet, but it
        // must count for ask() to show the row.
        if (!notice->isHidden()) standing.push_back(notice);
    }
    return standing;
}

bool NotificationRow::eventFilter(QObject* watched, QEvent* event) {
    // Closed (answered, withdrawn or closed by the user): gone before its deletion comes.
    if (event->type() == QEvent::Hide && !event->spontaneous() && watched->parent() == this) hideWhenEmpty();
    return false;
}

void NotificationRow::hideWhenEmpty() {
    if (questions().empty()) hide();
}

} // namespace lumivant
