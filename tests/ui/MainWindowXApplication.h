#pragma once
// The tests of the main window and the full-screen preview: one private Xvfb of 1920 x 1080 and
// one styled application with the program's services connected as start-up connects them
// (command tables, handler links), the built-in film profiles, the film-profile catalogue, the
// OpenCL device (PoCL) and the colour registry, made before the first test.
// Needs LUMIVANT_FILM_PROFILES_DIR.
#include "../session/StartedSessionProcess.h"

#include "UiTestSupport.h"
#include "support/XvfbServer.h"

#include <QCursor>

#include <gtest/gtest.h>

#include <memory>

namespace lumivant::test {

class MainWindowXApplication : public ::testing::Environment {
public:
    void SetUp() override {
        server = std::make_unique<XvfbServer>("1920x1080x24");
        ASSERT_TRUE(server->running()) << "Xvfb did not start";
        server->becomeProcessDisplay();
        styledApplication();
        startSessionServices();
        QCursor::setPos(1919, 1079);
    }
    std::unique_ptr<XvfbServer> server;
};

} // namespace lumivant::test
