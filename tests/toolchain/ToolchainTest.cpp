// The libraries every subsystem builds on link and work, and OpenCL runs on a real device.
#include <CL/cl.h>
#include <QApplication>
#include <QImage>
#include <QWidget>
#include <SQLiteCpp/SQLiteCpp.h>
#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>
#include <lcms2.h>
#include <libraw/libraw.h>
#include <opencv2/imgproc.hpp>

#include <string>
#include <vector>

namespace {

// Asks each platform twice, first for the number of devices and then for the devices themselves,
// and joins them in platform order.
std::vector<cl_device_id> allOpenClDevices() {
    cl_uint platformCount = 0;
    cl_int err = clGetPlatformIDs(0, nullptr, &platformCount);
    // A loader that finds no platform may answer with an error code instead of a zero count; both
    // end in an empty list, which the test reports with an install hint.
    if (err != CL_SUCCESS || platformCount == 0) {
        return {};
    }
    std::vector<cl_platform_id> platforms(platformCount);
    clGetPlatformIDs(platformCount, platforms.data(), nullptr);
    std::vector<cl_device_id> devices;
    for (cl_platform_id platform : platforms) {
        cl_uint count = 0;
        // A platform without devices answers with an error; skipping it keeps the devices of the
        // others.
        if (clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 0, nullptr, &count) != CL_SUCCESS) {
            continue;
        }
        std::vector<cl_device_id> found(count);
        clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, count, found.data(), nullptr);
        devices.insert(devices.end(), found.begin(), found.end());
    }
    return devices;
}

TEST(Toolchain, OpenClDeviceRunsAKernel) {
    auto devices = allOpenClDevices();
    ASSERT_FALSE(devices.empty()) << "no OpenCL device: install pocl-opencl-icd (scripts/install-deps)";
    // The first device of any kind will do, a CPU one included.
    cl_device_id device = devices.front();
    char name[256] = {};
    clGetDeviceInfo(device, CL_DEVICE_NAME, sizeof(name), name, nullptr);
    std::cout << "OpenCL device: " << name << "\n";

    cl_int err = CL_SUCCESS;
    cl_context context = clCreateContext(nullptr, 1, &device, nullptr, nullptr, &err);
    ASSERT_EQ(err, CL_SUCCESS);
    cl_command_queue queue = clCreateCommandQueueWithProperties(context, device, nullptr, &err);
    ASSERT_EQ(err, CL_SUCCESS);
    const char* source = "__kernel void twice(__global float* v) { size_t i = get_global_id(0); v[i] = 2.0f * v[i] + 1.0f; }";
    cl_program program = clCreateProgramWithSource(context, 1, &source, nullptr, &err);
    ASSERT_EQ(err, CL_SUCCESS);
    ASSERT_EQ(clBuildProgram(program, 1, &device, "", nullptr, nullptr), CL_SUCCESS);
    cl_kernel kernel = clCreateKernel(program, "twice", &err);
    ASSERT_EQ(err, CL_SUCCESS);

    std::vector<float> values{0.f, 1.f, 2.5f, -4.f};
    // The values are copied into the buffer here, so the vector keeps its old numbers until the
    // read below overwrites them.
    cl_mem buffer = clCreateBuffer(context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR,
                                   values.size() * sizeof(float), values.data(), &err);
    ASSERT_EQ(err, CL_SUCCESS);
    ASSERT_EQ(clSetKernelArg(kernel, 0, sizeof(cl_mem), &buffer), CL_SUCCESS);
    // One work item per element; the null local size leaves the grouping to the runtime.
    size_t global = values.size();
    ASSERT_EQ(clEnqueueNDRangeKernel(queue, kernel, 1, nullptr, &global, nullptr, 0, nullptr, nullptr), CL_SUCCESS);
    // The queue is in order, so the read waits for the kernel, and the blocking flag holds the
    // call until the values have arrived.
    ASSERT_EQ(clEnqueueReadBuffer(queue, buffer, CL_TRUE, 0, values.size() * sizeof(float), values.data(), 0, nullptr, nullptr),
              CL_SUCCESS);
    // For example 2 * 2.5 + 1 = 6 and 2 * -4 + 1 = -7; these numbers are exact in a float, so
    // plain equality holds.
    EXPECT_EQ(values, (std::vector<float>{1.f, 3.f, 6.f, -7.f}));

    clReleaseMemObject(buffer);
    clReleaseKernel(kernel);
    clReleaseProgram(program);
    clReleaseCommandQueue(queue);
    clReleaseContext(context);
}

TEST(Toolchain, HostLibrariesWork) {
    // OpenCV
    cv::Mat image(4, 4, CV_8UC3, cv::Scalar(10, 20, 30));
    cv::Mat grey;
    cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
    // The sum is 1.14 + 11.74 + 8.97 = 21.85, so the conversion has to round, not truncate.
    EXPECT_EQ(grey.at<uint8_t>(0, 0), 22); // 0.114*10 + 0.587*20 + 0.299*30

    // SQLite through SQLiteCpp, with bound parameters
    SQLite::Database db(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec("CREATE TABLE t (name TEXT)");
    SQLite::Statement insert(db, "INSERT INTO t VALUES (?)");
    // The apostrophe would end a quoted SQL literal; as a bound value it goes through unchanged.
    insert.bind(1, "it's");
    insert.exec();
    EXPECT_EQ(db.execAndGet("SELECT name FROM t").getString(), "it's");

    // Little CMS
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    ASSERT_NE(srgb, nullptr);
    EXPECT_EQ(cmsGetColorSpace(srgb), cmsSigRgbData);
    cmsCloseProfile(srgb);

    // Exiv2 and LibRaw
    EXPECT_FALSE(Exiv2::versionString().empty());
    EXPECT_GT(LibRaw::cameraCount(), 0);
}

TEST(Toolchain, QtWidgetsOffscreen) {
    int argc = 1;
    char arg0[] = "toolchain_test";
    char* argv[] = {arg0, nullptr};
    // QApplication keeps references to argc and argv, so both are locals that outlive it.
    QApplication app(argc, argv);
    QWidget widget;
    widget.resize(64, 32);
    QImage shot = widget.grab().toImage();
    // The grabbed picture is scaled by the device pixel ratio, so this also requires a ratio of 1.
    EXPECT_EQ(shot.size(), QSize(64, 32));
}

} // namespace
