#pragma once
// The OpenCL program of the GPU library's own tests, by its embedded name.
#include <string>

namespace lumivant::test {

inline const std::string kTestProgram = "tests/gpu/kernels/test_kernels.cl";

} // namespace lumivant::test
