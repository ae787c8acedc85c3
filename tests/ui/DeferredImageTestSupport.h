#pragma once
// What the thumbnail picture tests share: the styled application with a shown main window
// registered (pictures take its screen's device pixel ratio, 2 without one), and a display
// profile other than the working space.
#include "app/UIStateStore.h"
#include "imaging/DisplayScreens.h"
#include "imaging/IccManager.h"

#include "UiTestSupport.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace lumivant::test {

inline void applicationWithMainWindow() {
    styledApplication();
    static QWidget* const window = [] {
        auto* w = new QWidget;
        w->show();
        UIStateStore::instance().mainWindow = w;
        refreshScreenNames();
        return w;
    }();
    ASSERT_EQ(UIStateStore::instance().devicePixelRatio(), window->devicePixelRatioF());
}

// ProPhoto read from the project's ICC files.
inline IccProfileHandle wideDisplayProfile() {
    std::ifstream file(std::string(LUMIVANT_TEST_ICC_DIR) + "/ROMM RGB.icc", std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
    IccManager& icc = IccManager::instance();
    const IccProfileHandle profile = icc.findProfile(icc.profileFromBytes(bytes, true));
    EXPECT_NE(profile, nullptr);
    EXPECT_NE(profile, icc.defaultProfile());
    return profile;
}

} // namespace lumivant::test
