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

#include <cstdint>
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
    bool ended = false;                // within the bound
    bool normalExit = false;
    int exitCode = -1;
};

// How the first renders' kernels are compiled: in the program's process, or by kernel compilers
// beside it (session/KernelChildren.h).
enum class Compilers { inProcess, helpers };

struct StartOptions {
    fs::path temporary{}; // TMPDIR, when not empty
    Compilers compilers = Compilers::inProcess;
    std::map<std::string, std::string> environment{}; // more variables
    int expectedExitCode = 0; // every render ran; not checked when negative
    int boundSeconds = 600;   // a start still running then is killed, and fails
};

Start startOnDevice(const fs::path& kernelFolder, const fs::path& dataHome, const StartOptions& options = {}) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (options.compilers == Compilers::helpers) {
        environment.insert(QStringLiteral("LUMIVANT_KERNEL_COMPILER"), QStringLiteral(LUMIVANT_KERNEL_COMPILER_PROGRAM));
    } else {
        environment.remove(QStringLiteral("LUMIVANT_KERNEL_COMPILER"));
    }
    if (!options.temporary.empty()) {
        environment.insert(QStringLiteral("TMPDIR"), QString::fromStdString(options.temporary.string()));
    }
    environment.insert(QStringLiteral("POCL_CACHE_DIR"), QString::fromStdString(kernelFolder.string()));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString(dataHome.string()));
    for (const auto& [name, value] : options.environment) {
        environment.insert(QString::fromStdString(name), QString::fromStdString(value));
    }
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(LUMIVANT_FIRST_RENDERS_PROGRAM), {});
    Start start;
    start.ended = process.waitForFinished(options.boundSeconds * 1000);
    if (!start.ended) {
        process.kill();
        process.waitForFinished();
    }
    start.output = process.readAll().toStdString();
    start.normalExit = start.ended && process.exitStatus() == QProcess::NormalExit;
    start.exitCode = process.exitCode();
    EXPECT_TRUE(start.ended) << "the start did not end in " << options.boundSeconds << " s\n" << start.output;
    if (options.expectedExitCode >= 0) {
        EXPECT_TRUE(start.normalExit) << start.output;
        EXPECT_EQ(start.exitCode, options.expectedExitCode) << start.output;
    }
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

        const Start cold = startOnDevice(kernelFolder, dataHome, {.compilers = compilers});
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

        const Start warm = startOnDevice(kernelFolder, dataHome, {.compilers = compilers});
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

    const Start start = startOnDevice(kernelFolder, lumivant::test::makeTempDir("kernel-file-home"), {.temporary = temporary});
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

// A disk that fills during the first compile, played for the program and every kernel compiler it
// starts by a preloaded library (support/FillingDisk.cpp): writes into the driver's folder fail with
// ENOSPC once its room is written, and the folder's file system then has no free block. The driver
// ends its process from inside the compile (LLVM's fatal error). The program must neither end with
// it nor wait for it for ever: it tells why the kernels could not be compiled, and films nothing
// more (a compile of its own would end it too; the renders find no device: exit code 3). The next
// start compiles and films everything: on the disk still full, in a private folder; with space
// freed, in the same folder, past what the failed start left there.
TEST(FirstRenders, ADiskThatFillsDuringTheFirstCompileIsToldAndTheNextStartFilms) {
    const struct {
        const char* name;
        const char* from; // the disk fills from the first write into a file whose name holds it
        int room;         // bytes written from then on
        bool freedForTheNextStart;
    } cases[] = {
        {"while the program is built", ".preproc", 100000, false}, // its preprocessed source
        {"while the kernels compile", ".so", 300000, true},        // a kernel's linked code
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path base = lumivant::test::makeTempDir("filling-disk");
        const fs::path kernelFolder = base / "kcache";
        const fs::path temporary = base / "tmp";
        fs::create_directories(kernelFolder);
        fs::create_directories(temporary);
        const fs::path ledger = base / "ledger";
        { std::ofstream(ledger, std::ios::binary) << std::string(16, '\0'); }
        const fs::path dataHome = lumivant::test::makeTempDir("filling-disk-home");
        const StartOptions filling{
            .temporary = temporary,
            .compilers = Compilers::helpers,
            .environment = {{"LD_PRELOAD", LUMIVANT_FILLING_DISK_LIBRARY},
                            {"LUMIVANT_FILLING_DISK_FOLDER", kernelFolder.string()},
                            {"LUMIVANT_FILLING_DISK_ROOM", std::to_string(c.room)},
                            {"LUMIVANT_FILLING_DISK_FROM", c.from},
                            {"LUMIVANT_FILLING_DISK_LEDGER", ledger.string()}},
            .expectedExitCode = -1,
            .boundSeconds = 180};

        const Start full = startOnDevice(kernelFolder, dataHome, filling);
        ASSERT_TRUE(full.ended);
        std::uint64_t written[2] = {};
        std::ifstream(ledger, std::ios::binary).read(reinterpret_cast<char*>(written), sizeof written);
        ASSERT_EQ(written[0], static_cast<std::uint64_t>(c.room)) << "the disk did not fill\n" << full.output;
        EXPECT_TRUE(full.normalExit) << "the program ended with the compile\n" << full.output;
        EXPECT_EQ(full.exitCode, 3) << full.output;
        const std::string told = "*ERROR* [App] GPU error: The GPU kernels could not be compiled: " +
                                 kernelFolder.string() + " cannot be used (";
        const std::size_t at = full.output.find(told);
        ASSERT_NE(at, std::string::npos) << full.output;
        const std::string line = full.output.substr(at, full.output.find('\n', at) - at);
        EXPECT_NE(line.find("No space left on device"), std::string::npos) << line;
        EXPECT_NE(line.find("next start"), std::string::npos) << line;

        StartOptions next{.temporary = temporary, .compilers = Compilers::helpers};
        if (!c.freedForTheNextStart) {
            next.environment = filling.environment;
        }
        const Start again = startOnDevice(kernelFolder, dataHome, next);
        ASSERT_EQ(again.facts.count("kernels-after-first-renders"), 1u) << again.output;
        EXPECT_GT(again.facts.at("kernels-after-preparation"), 0) << again.output;
        EXPECT_EQ(again.facts.at("kernels-after-first-renders"), again.facts.at("kernels-after-preparation"))
            << again.output;
        EXPECT_EQ(again.output.find("GPU error"), std::string::npos) << again.output;
        EXPECT_EQ(again.output.find("kernels are compiled into " + temporary.string() + "/lumivant-kernels-") !=
                      std::string::npos,
                  !c.freedForTheNextStart)
            << again.output;
    }
}

} // namespace
