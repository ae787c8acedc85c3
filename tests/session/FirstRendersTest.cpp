// The first start on a device whose driver compiles each kernel at its first launch (PoCL): with
// an empty kernel cache folder the device manager is made at once and its wait window stays up
// while the kernels of the first renders are compiled, and closes when they are, and the first renders of an opened image (editor and export)
// compile nothing more; a second start with the same folder shows no window and compiles nothing.
// Each start is a process of its own (FirstRendersProgram.cpp), since the driver reads its folder
// when the OpenCL platform loads; the kernels are compiled in that process, or by the kernel
// compilers beside it (the window then closes once the first picture's kernels are compiled).
#include "support/TestEnvironment.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Start {
    std::string output;
    std::map<std::string, long> facts; // "<name> <number>" lines of the program
};

// How the first renders' kernels are compiled: in the program's process, or by kernel compilers
// beside it (session/KernelChildren.h).
enum class Compilers { inProcess, helpers };

Start startOnDevice(const fs::path& kernelFolder, const fs::path& dataHome, const fs::path& temporary = {},
                    Compilers compilers = Compilers::inProcess) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (compilers == Compilers::helpers) {
        environment.insert(QStringLiteral("LUMIVANT_KERNEL_COMPILER"), QStringLiteral(LUMIVANT_KERNEL_COMPILER_PROGRAM));
    } else {
        environment.remove(QStringLiteral("LUMIVANT_KERNEL_COMPILER"));
    }
    if (!temporary.empty()) {
        environment.insert(QStringLiteral("TMPDIR"), QString::fromStdString(temporary.string()));
    }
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
    for (const Compilers compilers : {Compilers::inProcess, Compilers::helpers}) {
        SCOPED_TRACE(compilers == Compilers::helpers ? "kernel compilers beside the program" : "in the program");
        const fs::path kernelFolder = lumivant::test::makeTempDir("empty-kernel-cache");
        const fs::path dataHome = lumivant::test::makeTempDir("first-renders-home");

        const Start cold = startOnDevice(kernelFolder, dataHome, {}, compilers);
        ASSERT_EQ(cold.facts.count("kernels-after-first-renders"), 1u) << cold.output;
        EXPECT_EQ(cold.facts.at("manager-made-before-preparation"), 1) << cold.output;
        EXPECT_EQ(cold.facts.at("wait-window"), 1) << cold.output;
        EXPECT_EQ(cold.facts.at("wait-window-after"), 0) << cold.output;
        // What a browser cell's timer asks meanwhile is answered: not yet ready (its render would
        // only wait for the device), and no "No GPU device" message.
        EXPECT_GT(cold.facts.at("asked-while-preparing"), 0) << cold.output;
        EXPECT_EQ(cold.facts.at("ready-while-preparing"), 0) << cold.output;
        EXPECT_EQ(cold.facts.at("no-gpu-message"), 0) << cold.output;
        EXPECT_GT(cold.facts.at("kernels-after-preparation"), 0) << cold.output;
        EXPECT_EQ(cold.facts.at("kernels-after-first-renders"), cold.facts.at("kernels-after-preparation"))
            << "the first renders waited for kernels compiled after the wait window closed\n"
            << cold.output;
        EXPECT_NE(cold.output.find("INFO [Device Man] Compiling the first renders' GPU kernels for "), std::string::npos)
            << cold.output;
        EXPECT_NE(cold.output.find("INFO [GPU] OpenCL program built from source in "), std::string::npos) << cold.output;
        if (compilers == Compilers::helpers) {
            // The first picture's kernels are compiled when the window closes; the rest may follow.
            EXPECT_GT(cold.facts.at("kernels-at-ready"), 0) << cold.output;
            EXPECT_NE(cold.output.find("INFO [Device Man] The first picture's kernels compiled by "), std::string::npos)
                << cold.output;
        }

        const Start warm = startOnDevice(kernelFolder, dataHome, {}, compilers);
        ASSERT_EQ(warm.facts.count("kernels-after-first-renders"), 1u) << warm.output;
        EXPECT_EQ(warm.facts.at("wait-window"), 0) << warm.output;
        EXPECT_EQ(warm.facts.at("manager-made-before-preparation"), 0) << warm.output;
        EXPECT_EQ(warm.facts.at("kernels-after-preparation"), cold.facts.at("kernels-after-first-renders")) << warm.output;
        EXPECT_EQ(warm.facts.at("kernels-after-first-renders"), warm.facts.at("kernels-after-preparation"))
            << warm.output;
        EXPECT_EQ(warm.output.find("Compiling the first renders' GPU kernels"), std::string::npos) << warm.output;
    }
}

// A kernel folder that takes no file (here a plain file where the folder should be) stopped every
// render. The start goes on with a private folder of its own, says why, compiles the first
// renders' kernels there, renders, and leaves nothing in the temporary folder after its exit.
TEST(FirstRenders, AKernelFolderThatTakesNoFileGivesWayToAPrivateOneForTheRun) {
    const fs::path base = lumivant::test::makeTempDir("kernel-folder-is-a-file");
    const fs::path kernelFolder = base / "kcache";
    { std::ofstream(kernelFolder) << "not a folder"; }
    const fs::path temporary = base / "tmp";
    fs::create_directories(temporary);

    const Start start = startOnDevice(kernelFolder, lumivant::test::makeTempDir("kernel-file-home"), temporary);
    ASSERT_EQ(start.facts.count("kernels-after-first-renders"), 1u) << start.output;
    EXPECT_NE(start.output.find("The driver's kernel cache folder " + kernelFolder.string() +
                                " cannot be used (it is not a folder): kernels are compiled into " +
                                temporary.string() + "/lumivant-kernels-"),
              std::string::npos)
        << start.output;
    EXPECT_GT(start.facts.at("kernels-after-preparation"), 0) << start.output;
    EXPECT_EQ(start.facts.at("kernels-after-first-renders"), start.facts.at("kernels-after-preparation"))
        << start.output;
    EXPECT_TRUE(fs::is_empty(temporary)) << "the private folder stayed after the exit";
}

} // namespace
