#include "IccTestSupport.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstdio>
#include <fstream>
#include <iterator>

namespace lumivant::test {

std::filesystem::path builtinIccDir() {
    return LUMIVANT_TEST_ICC_DIR;
}

std::filesystem::path copyOfBuiltinIccDir() {
    const std::filesystem::path dir = makeTempDir("lumivant-icc");
    for (const auto& file : std::filesystem::directory_iterator(builtinIccDir()))
        std::filesystem::copy_file(file.path(), dir / file.path().filename());
    return dir;
}

std::string captureLog(const std::function<void()>& action) {
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    try {
        action();
    } catch (...) {
        testing::internal::GetCapturedStdout();
        throw;
    }
    return testing::internal::GetCapturedStdout();
}

std::vector<std::uint8_t> readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> profileWithDescription(const std::string& description) {
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(mlu, "en", "US", description.c_str());
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, mlu);
    cmsMLUfree(mlu);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<std::uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

} // namespace lumivant::test
