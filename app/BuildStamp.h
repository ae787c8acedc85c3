#pragma once
// The executable's build stamp, defined in a file generated at every build of the executable
// (cmake/BuildStamp.cmake) and linked into the executable only, so that a new stamp relinks
// nothing else. main() hands it to setBuildStamp (app/Version.h).

namespace lumivant {
const char* executableBuildStamp();
} // namespace lumivant
