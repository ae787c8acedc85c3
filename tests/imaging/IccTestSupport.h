#pragma once
// Helpers shared by the colour-management tests.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace lumivant {
class IccManager;
}

namespace lumivant::test {

// The icc folder the build generated into the bundle.
std::filesystem::path builtinIccDir();

// The colour management over the built-in icc folder, made once for the test process.
const IccManager& registry();

// A copy of the built-in icc folder that a test may change.
std::filesystem::path copyOfBuiltinIccDir();

// What `action` wrote to the application log (its standard-output copy).
std::string captureLog(const std::function<void()>& action);

std::vector<std::uint8_t> readBytes(const std::filesystem::path& path);

// A valid RGB profile (sRGB primaries and curve) described as `description`.
std::vector<std::uint8_t> profileWithDescription(const std::string& description);

} // namespace lumivant::test
