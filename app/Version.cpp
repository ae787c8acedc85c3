/*
 * Builds the version texts from two constants and keeps the build stamp, the one value here that
 * changes at run time.
 */
#include "app/Version.h"

#include <algorithm>
#include <mutex>

namespace lumivant {

namespace {
constexpr std::string_view kVersionNumberText = "1_0_0";
constexpr std::string_view kVersionSuffix = "-beta3";

std::mutex stampMutex;
// Created on first use, so it exists however early a caller comes. Callers hold stampMutex as long
// as they use the reference; buildStamp() therefore returns a copy made under the lock.
std::string& stampStorage() {
    static std::string stamp;
    return stamp;
}
} // namespace

std::string dottedVersionNumber(std::string_view numberText) {
    std::string number(numberText);
    std::replace(number.begin(), number.end(), '_', '.');
    return number;
}

bool isBetaVersion(std::string_view versionText) { return versionText.find("-beta") != std::string_view::npos; }

std::string appVersionNumber() { return dottedVersionNumber(kVersionNumberText); }
std::string appVersionSuffix() { return std::string(kVersionSuffix); }
std::string appVersionString() { return appVersionNumber() + appVersionSuffix(); }

std::string buildStamp() {
    std::lock_guard lock(stampMutex);
    return stampStorage();
}

void setBuildStamp(std::string_view stamp) {
    std::lock_guard lock(stampMutex);
    stampStorage() = std::string(stamp);
}

} // namespace lumivant
