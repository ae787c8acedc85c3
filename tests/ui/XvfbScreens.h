#pragma once
// The tests' private X server for a whole test program, and screenshots of windows shown on it.
#include "support/TestEnvironment.h"
#include "session/SessionTestSupport.h"
#include "support/XvfbServer.h"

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

// A shown window as the X server has it on screen, kept as a PNG in <build>/test-output/<folder>.
inline QImage screenshot(QWidget& window, const std::string& folder, const std::string& name) {
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window)) << name;
    pumpFor(std::chrono::milliseconds(200)); // painted and flushed to the server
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
