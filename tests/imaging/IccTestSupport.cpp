/*
 * Gives the profile tests their shared read-only manager, disposable copies of the built-in
 * folder, captured log output and profile bytes.
 */
#include "IccTestSupport.h"

#include "IccProfileBytes.h"
#include "imaging/IccManager.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

namespace lumivant::test {

std::filesystem::path builtinIccDir() {
    return LUMIVANT_TEST_ICC_DIR;
}

// Constructed on first use and then shared; being const, it suits lookups, while tests that
// register profiles make their own manager.
const IccManager& registry() {
    static const IccManager icc(builtinIccDir().string(), {});
    return icc;
}

std::filesystem::path copyOfBuiltinIccDir() {
    const std::filesystem::path dir = makeTempDir("lumivant-icc");
    for (const auto& file : std::filesystem::directory_iterator(builtinIccDir()))
        std::filesystem::copy_file(file.path(), dir / file.path().filename());
    return dir;
}

std::string captureLog(const std::function<void()>& action) {
    // Text still buffered from earlier would otherwise end up in the capture.
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    try {
        action();
    } catch (...) {
        // Ends the capture before rethrowing, because GoogleTest allows only one stdout capture at
        // a time.
        testing::internal::GetCapturedStdout();
        throw;
    }
    return testing::internal::GetCapturedStdout();
}

std::vector<std::uint8_t> readBytes(const std::filesystem::path& path) {
    // A file that cannot be opened gives an empty vector, not an exception.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> profileWithDescription(const std::string& description) {
    return describedProfileBytes(cmsCreate_sRGBProfile(), description);
}

} // namespace lumivant::test
