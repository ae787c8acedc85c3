#pragma once
// Answers the modal message boxes a test provokes: records each box's title and text and
// presses the button with the chosen text (or closes the box).
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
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
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) {
            return;
        }
        seen_.push_back({box->windowTitle().toStdString(), box->text().toStdString()});
        for (QAbstractButton* button : box->buttons()) {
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
