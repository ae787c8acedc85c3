// The driver's compile method: the process's first listing of the driver sets the one the
// program compiles with, unless the user's environment names one.
#include "gpu/ClHelper.h"
#include "gpu/opencl/DriverEnvironment.h"

#include <CL/cl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace lumivant {
namespace {

TEST(DriverEnvironment, TheMethodIsTheOneTheEnvironmentNamesElseAuto) {
    struct Row {
        const char* named;
        const char* expected;
    };
    for (const Row& row : {Row{nullptr, "auto"}, Row{"", "auto"}, Row{"loops", "loops"}, Row{"loopvec", "loopvec"}}) {
        EXPECT_EQ(opencl::work_group_method(row.named), row.expected) << (row.named ? row.named : "(unset)");
    }
}

// In a process of its own: the driver is listed there for the first time.
void listTheDriverAndExit(const char* named) {
    if (named != nullptr) {
        ::setenv(opencl::kWorkGroupMethodVariable, named, 1);
    } else {
        ::unsetenv(opencl::kWorkGroupMethodVariable);
    }
    clHelper::platformCount();
    const char* method = std::getenv(opencl::kWorkGroupMethodVariable);
    std::fprintf(stderr, "method %s\n", method != nullptr ? method : "(unset)");
    std::_Exit(0);
}

TEST(DriverEnvironmentDeathTest, TheFirstListingOfTheDriverSetsTheMethodUnlessTheUserNamedOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(listTheDriverAndExit(nullptr), ::testing::ExitedWithCode(0), "method auto\n");
    EXPECT_EXIT(listTheDriverAndExit("loops"), ::testing::ExitedWithCode(0), "method loops\n");
    // An empty value names no method: PoCL would take its default.
    EXPECT_EXIT(listTheDriverAndExit(""), ::testing::ExitedWithCode(0), "method auto\n");
}

// Compiles and runs a kernel of work-groups of four with the driver's kernel cache off, so the
// driver really compiles it with the method the process set, then prints only the method.
void compileAKernelAndExit() {
    ::unsetenv(opencl::kWorkGroupMethodVariable);
    ::setenv("POCL_KERNEL_CACHE", "0", 1);
    clHelper::platformCount();
    cl_platform_id platform = nullptr;
    cl_device_id device = nullptr;
    if (clGetPlatformIDs(1, &platform, nullptr) != CL_SUCCESS ||
        clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 1, &device, nullptr) != CL_SUCCESS) {
        std::_Exit(2);
    }
    cl_int err = CL_SUCCESS;
    cl_context context = clCreateContext(nullptr, 1, &device, nullptr, nullptr, &err);
    cl_command_queue queue = clCreateCommandQueueWithProperties(context, device, nullptr, &err);
    const char* source = "kernel void twice(global float* v) { size_t i = get_global_id(0); v[i] *= 2.0f; }";
    cl_program program = clCreateProgramWithSource(context, 1, &source, nullptr, &err);
    if (clBuildProgram(program, 1, &device, "", nullptr, nullptr) != CL_SUCCESS) {
        std::_Exit(3);
    }
    cl_kernel kernel = clCreateKernel(program, "twice", &err);
    float values[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    cl_mem buffer = clCreateBuffer(context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, sizeof(values), values, &err);
    clSetKernelArg(kernel, 0, sizeof(cl_mem), &buffer);
    const size_t global = 8;
    const size_t local = 4;
    if (clEnqueueNDRangeKernel(queue, kernel, 1, nullptr, &global, &local, 0, nullptr, nullptr) != CL_SUCCESS ||
        clEnqueueReadBuffer(queue, buffer, CL_TRUE, 0, sizeof(values), values, 0, nullptr, nullptr) != CL_SUCCESS ||
        values[7] != 16.0f) {
        std::_Exit(4);
    }
    std::fprintf(stderr, "method %s\n", std::getenv(opencl::kWorkGroupMethodVariable));
    std::_Exit(0);
}

// A method the driver does not know is read as another and printed as an error by every compile,
// in the terminal of whoever started the program: the driver takes the one set without a word.
TEST(DriverEnvironmentDeathTest, TheDriverCompilesWithTheSetMethodWithoutAWord) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(compileAKernelAndExit(), ::testing::ExitedWithCode(0), "^method auto\n$");
}

} // namespace
} // namespace lumivant
