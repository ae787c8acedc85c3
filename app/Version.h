#pragma once
// Version texts of this build and the build stamp of the executable.
#include <string>
#include <string_view>

namespace lumivant {

// "1.0.0": the stored number text "1_0_0" with every "_" replaced by ".".
std::string appVersionNumber();
// "-beta3".
std::string appVersionSuffix();
// Number followed by suffix: "1.0.0-beta3".
std::string appVersionString();

// Replaces every "_" of a stored version number text by "."; other texts come back unchanged.
std::string dottedVersionNumber(std::string_view numberText);
// A version whose text contains "-beta" (case-sensitive) is a beta version.
bool isBetaVersion(std::string_view versionText);

// Date and time the executable was built ("Wed 02/25/2026  7:04:09.57"). The executable sets it
// at start from the stamp generated at each build (app/BuildStamp.h); empty until then.
std::string buildStamp();
void setBuildStamp(std::string_view stamp);

} // namespace lumivant
