#pragma once
// What the list tests share: the Ctrl and Shift keys held through the command manager, as the
// application object hands them over, and a screenshot kept in the test output.
#include "commands/CommandManager.h"

#include "support/TestEnvironment.h"

#include <QImage>
#include <QTest>
#include <QWidget>

#include <iostream>
#include <string>
#include <utility>
#include <vector>

namespace lumivant::test {

// Presses the keys while it lives, releases them when it goes.
class HeldKeys {
public:
    HeldKeys(std::vector<int> keys) : keys_(std::move(keys)) {
        for (const int key : keys_) CommandManager::instance().handleKeyEvent(key, QEvent::KeyPress);
    }
    ~HeldKeys() {
        for (const int key : keys_) CommandManager::instance().handleKeyEvent(key, QEvent::KeyRelease);
    }
    HeldKeys(const HeldKeys&) = delete;
    HeldKeys& operator=(const HeldKeys&) = delete;

private:
    std::vector<int> keys_;
};

// A left double click as the window system sends one: press, release, double click, release.
inline void doubleClick(QWidget* widget, QPoint at = QPoint(10, 10)) {
    QTest::mousePress(widget, Qt::LeftButton, {}, at);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
    QTest::mouseDClick(widget, Qt::LeftButton, {}, at);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
}

// The widget as drawn, saved as <test-output>/ui_lists/<name>.png.
inline QImage keepScreenshot(QWidget& widget, const std::string& name) {
    const QImage image = widget.grab().toImage();
    const auto file = outputDir("ui_lists") / (name + ".png");
    image.save(QString::fromStdString(file.string()));
    std::cout << "screenshot: " << file.string() << std::endl;
    return image;
}

} // namespace lumivant::test
