// The first start on a device whose driver compiles each kernel at its first launch (PoCL): with
// an empty kernel cache folder the device manager's wait window stays up while the kernels of the
// first renders are compiled, and the first renders of an opened image (editor and export)
// compile nothing more; a second start with the same folder shows no window and compiles nothing.
// Each start is a process of its own (FirstRendersProgram.cpp), since the driver reads its folder
// when the OpenCL platform loads.
#include "support/TestEnvironment.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Start {
    std::string output;
    std::map<std::string, long> facts; // "<name> <number>" lines of the program
};

Start startOnDevice(const fs::path& kernelFolder, const fs::path& dataHome) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("POCL_CACHE_DIR"), QString::fromStdString(kernelFolder.string()));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString(dataHome.string()));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(LUMIVANT_FIRST_RENDERS_PROGRAM), {});
    Start start;
    EXPECT_TRUE(process.waitForFinished(600000));
    start.output = process.readAll().toStdString();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << start.output;
    EXPECT_EQ(process.exitCode(), 0) << start.output;
    std::istringstream lines(start.output);
    std::string name;
    long value = 0;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        if (fields >> name >> value && fields.eof()) {
            start.facts[name] = value;
        }
    }
    return start;
}

TEST(FirstRenders, AColdDeviceCompilesTheFirstRendersKernelsBehindTheWaitWindowOnce) {
    const fs::path kernelFolder = lumivant::test::makeTempDir("empty-kernel-cache");
    const fs::path dataHome = lumivant::test::makeTempDir("first-renders-home");

    const Start cold = startOnDevice(kernelFolder, dataHome);
    ASSERT_EQ(cold.facts.count("kernels-after-first-renders"), 1u) << cold.output;
    EXPECT_EQ(cold.facts.at("wait-window"), 1) << cold.output;
    EXPECT_GT(cold.facts.at("kernels-after-preparation"), 0) << cold.output;
    EXPECT_EQ(cold.facts.at("kernels-after-first-renders"), cold.facts.at("kernels-after-preparation"))
        << "the first renders waited for kernels compiled after the wait window closed\n"
        << cold.output;
    EXPECT_NE(cold.output.find("INFO [Device Man] Compiling the first renders' GPU kernels for "), std::string::npos)
        << cold.output;
    EXPECT_NE(cold.output.find("INFO [GPU] OpenCL program built from source in "), std::string::npos) << cold.output;

    const Start warm = startOnDevice(kernelFolder, dataHome);
    ASSERT_EQ(warm.facts.count("kernels-after-first-renders"), 1u) << warm.output;
    EXPECT_EQ(warm.facts.at("wait-window"), 0) << warm.output;
    EXPECT_EQ(warm.facts.at("kernels-after-preparation"), cold.facts.at("kernels-after-first-renders")) << warm.output;
    EXPECT_EQ(warm.facts.at("kernels-after-first-renders"), warm.facts.at("kernels-after-preparation"))
        << warm.output;
    EXPECT_EQ(warm.output.find("Compiling the first renders' GPU kernels"), std::string::npos) << warm.output;
}

} // namespace
