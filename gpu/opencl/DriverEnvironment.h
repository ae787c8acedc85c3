#pragma once
// What the driver reads from the environment, set once per process before the OpenCL platform
// loads: its kernel cache folder (DriverCacheFolder.h) and how PoCL's kernel compiler turns a
// kernel into a work-group function.
//
// PoCL's default method ("loopvec") wraps the work-items in loops and then vectorizes those loops,
// which took a third longer to compile the film's largest kernels (the pointwise run, the first
// picture's slowest compile) and ran no faster: the heavy kernels already work on strips of 8 or 16
// pixels in vector types. "auto" lets PoCL pick the work-group form for each kernel (loops, or
// copies of the work-item for the smallest groups) without the vectorizer: it compiles faster and
// ran as fast or faster at eight cores and at two; the pictures are the same. A method the user's
// environment names is kept. Other drivers read none of this. (A name PoCL does not know, "cbs" on
// PoCL 3.1 among them, is printed as an error by every compile and read as "auto".) Both are set
// as the program's own variables (app/UserEnvironment.h): programs started for the person get the
// person's values.
//
// Setting the environment while another thread reads it is unsafe: programs call
// prepare_driver_environment first thing in main, before any thread starts; the first OpenCL call
// of the process (clHelper::platformCount) calls it too, for programs (the tests) that do not.
#include "gpu/opencl/DriverCacheFolder.h"

#include <string>

namespace lumivant::opencl {

inline constexpr const char* kWorkGroupMethodVariable = "POCL_WORK_GROUP_METHOD";
inline constexpr const char* kWorkGroupMethod = "auto";

// The method the process runs with: the environment's, when it names one (`named` is its value,
// or null), else kWorkGroupMethod.
std::string work_group_method(const char* named);

// Once per process: the driver's cache folder ensured, the work-group method set where the
// environment names none. Returns the folder.
const DriverCacheFolder& prepare_driver_environment();

} // namespace lumivant::opencl
