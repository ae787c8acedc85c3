#pragma once
// What ends the export program early: a one-line message for standard error and the exit code
// that sorts it (bad input, device or film, output).
#include <stdexcept>
#include <string>

namespace lumivant::export_timing {

enum ExitCode : int {
    kExported = 0,
    kBadInput = 2,     // input, preset or option: named with the reason
    kNoFilmRender = 3, // no OpenCL device, program or GPU error, film profile not installed, an image
                       // larger than the device takes or memory that ran out
    kOutputFailed = 4, // the JPEG could not be written
};

class ExportFailure : public std::runtime_error {
public:
    ExportFailure(ExitCode code, const std::string& message) : std::runtime_error(message), code_(code) {}
    ExitCode code() const { return code_; }

private:
    ExitCode code_;
};

} // namespace lumivant::export_timing
