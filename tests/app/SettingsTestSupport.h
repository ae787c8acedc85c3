#pragma once
// Each test runs in a fresh, empty data home (QStandardPaths reads XDG_DATA_HOME on each call).
#include "app/Paths.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace lumivant::test {

class DataHomeTest : public ::testing::Test {
protected:
    void SetUp() override {
        dataHome = makeTempDir("lumivant-settings");
        ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    }
    std::filesystem::path dataHome;
};

inline std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

} // namespace lumivant::test
