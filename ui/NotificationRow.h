#pragma once
// The row under the browser's grid where the notices that ask about what the browser shows stand
// (UIStateStore::askInNotice): laid out beside the grid, never over it, so that no question covers
// a thumbnail or takes its clicks; the row takes room only while a question stands in it, and it
// shows and hides with the browser. GUI thread only.
#include "ui/Notification.h"

#include <QWidget>

#include <vector>

class QHBoxLayout;

namespace lumivant {

class NotificationRow : public QWidget {
    Q_OBJECT
public:
    explicit NotificationRow(QWidget* parent = nullptr);

    // Asks in the row (Notification::showAsking); one standing with the same text is not asked twice.
    void ask(const QString& text, std::vector<Notification::Answer> answers);
    // Closes the question with this text, if it stands; no answer runs.
    void withdraw(const QString& text);
    // The questions standing, in the order asked.
    std::vector<Notification*> questions() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void hideWhenEmpty();

    QHBoxLayout* layout_;
};

} // namespace lumivant
