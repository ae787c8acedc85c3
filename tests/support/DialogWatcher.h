#pragma once
// Answers the modal dialogs a test provokes: records each dialog's title, text (its first label),
// every label text, its button captions and the text of its first line edit, then presses the
// button with the chosen text (or closes the dialog unanswered), or lets the test's own function
// answer it (type into it, press a button).
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

namespace lumivant::test {

class DialogWatcher {
public:
    struct Seen {
        std::string title;
        std::string text;
        std::vector<std::string> labels{};  // every label with a text, in child order
        std::vector<std::string> buttons{}; // every button's caption, in child order
        std::string field{};                // the first line edit's text as the dialog opened
    };

    explicit DialogWatcher(QString pressButton = {}) : pressButton_(std::move(pressButton)) { start(); }
    explicit DialogWatcher(std::function<void(QDialog&)> answer) : answer_(std::move(answer)) { start(); }

    const std::vector<Seen>& seen() const { return seen_; }

private:
    void start() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { answer(); });
        timer_.start();
    }

    void answer() {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) {
            return;
        }
        const QLabel* label = box->findChild<QLabel*>();
        Seen seen{box->windowTitle().toStdString(), label != nullptr ? label->text().toStdString() : ""};
        for (const QLabel* each : box->findChildren<QLabel*>()) {
            if (!each->text().isEmpty()) {
                seen.labels.push_back(each->text().toStdString());
            }
        }
        for (const QAbstractButton* button : box->findChildren<QAbstractButton*>()) {
            seen.buttons.push_back(button->text().toStdString());
        }
        if (const QLineEdit* field = box->findChild<QLineEdit*>()) {
            seen.field = field->text().toStdString();
        }
        seen_.push_back(std::move(seen));
        if (answer_) {
            answer_(*box);
            return;
        }
        for (QAbstractButton* button : box->findChildren<QAbstractButton*>()) {
            if (!pressButton_.isEmpty() && button->text() == pressButton_) {
                button->click();
                return;
            }
        }
        box->done(0);
    }

    QString pressButton_;
    std::function<void(QDialog&)> answer_;
    QTimer timer_;
    std::vector<Seen> seen_;
};

} // namespace lumivant::test
