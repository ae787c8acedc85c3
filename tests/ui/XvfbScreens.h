#pragma once
// The tests' private X server for a whole test program, and screenshots of windows shown on it.
#include "support/TestEnvironment.h"
#include "session/SessionTestSupport.h"
#include "support/XvfbServer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <string>

namespace lumivant::test {

// Register before the application's environment: the server first, then the application on it.
class XvfbEnvironment : public ::testing::Environment {
public:
    explicit XvfbEnvironment(std::string screen) : screen_(std::move(screen)) {}
    void SetUp() override {
        server_ = std::make_unique<XvfbServer>(screen_);
        ASSERT_TRUE(server_->running()) << "Xvfb did not start";
        server_->becomeProcessDisplay();
    }

private:
    std::string screen_;
    std::unique_ptr<XvfbServer> server_;
};

// Counts the layout and paint work the event loop does (see settleLayoutAndPaint).
class LayoutAndPaintWatch : public QObject {
public:
    LayoutAndPaintWatch() { QCoreApplication::instance()->installEventFilter(this); }
    ~LayoutAndPaintWatch() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type == QEvent::LayoutRequest || type == QEvent::UpdateRequest || type == QEvent::Paint ||
            type == QEvent::Resize || type == QEvent::Move)
            busy = true;
        return false;
    }
    bool busy = false;
};

// Runs the event loop until a turn lays out and paints nothing more: what the widgets show now is
// on the X server (a window is painted and flushed in the same turn). A loaded machine takes as
// many turns as it needs; a fixed time may end before the first.
inline void settleLayoutAndPaint(std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    LayoutAndPaintWatch watch;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    do {
        watch.busy = false;
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    } while (watch.busy && std::chrono::steady_clock::now() < deadline);
}

// A shown window as the X server has it on screen, kept as a PNG in <build>/test-output/<folder>.
inline QImage screenshot(QWidget& window, const std::string& folder, const std::string& name) {
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window)) << name;
    pumpFor(std::chrono::milliseconds(200)); // what a moment brings (a fade, a thumbnail)
    settleLayoutAndPaint();                  // laid out, painted and flushed to the server
    const QRect frame = window.geometry();
    const QImage image = window.screen()
                             ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    const auto path = outputDir(folder) / (name + ".png");
    image.save(QString::fromStdString(path.string()));
    std::cout << "screenshot: " << path.string() << std::endl;
    return image;
}

} // namespace lumivant::test
