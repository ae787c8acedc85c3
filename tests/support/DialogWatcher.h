#pragma once
// Answers the modal dialogs a test provokes: records each dialog's title and text (its first
// label) and presses the button with the chosen text (or closes the dialog unanswered).
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTimer>

#include <string>
#include <vector>

namespace lumivant::test {

class DialogWatcher {
public:
    struct Seen {
        std::string title;
        std::string text;
    };

    explicit DialogWatcher(QString pressButton = {}) : pressButton_(std::move(pressButton)) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { answer(); });
        timer_.start();
    }

    const std::vector<Seen>& seen() const { return seen_; }

private:
    void answer() {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) {
            return;
        }
        const QLabel* label = box->findChild<QLabel*>();
        seen_.push_back({box->windowTitle().toStdString(), label != nullptr ? label->text().toStdString() : ""});
        for (QAbstractButton* button : box->findChildren<QAbstractButton*>()) {
            if (!pressButton_.isEmpty() && button->text() == pressButton_) {
                button->click();
                return;
            }
        }
        box->done(0);
    }

    QString pressButton_;
    QTimer timer_;
    std::vector<Seen> seen_;
};

} // namespace lumivant::test
