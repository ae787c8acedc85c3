#pragma once
// The raw tests' default Bayer DNG, written once per test process and only read by the tests.
#include "DngWriter.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <string>

namespace lumivant::test {

inline const std::string& bayerDngFixture() {
    static const std::string path = [] {
        const std::string file = (makeTempDir("lumivant-raw") / "scene.dng").string();
        EXPECT_TRUE(fixtures::writeBayerDng(file));
        return file;
    }();
    return path;
}

} // namespace lumivant::test
