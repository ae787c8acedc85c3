// scripts/run builds what the program needs and starts it: never the benchmarks (scripts/build's
// own default), which kept a fresh machine compiling long after the tests had run. The script runs
// here with stand-ins for cmake and the package query on its PATH and a build folder whose program
// says it was started.
#include "support/TestEnvironment.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The temporary stream is destroyed at the end of this statement, so the body is on disk before
// the script is run.
void writeScript(const fs::path& path, const std::string& body) {
    std::ofstream(path) << "#!/bin/sh\n" << body;
    fs::permissions(path, fs::perms::owner_all);
}

std::vector<std::string> lines(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> read;
    for (std::string line; std::getline(in, line);)
        read.push_back(line);
    return read;
}

TEST(RunScript, BuildsTheProgramsTargetAloneAndStartsTheProgram) {
    const fs::path root = lumivant::test::makeTempDir("run-script");
    const fs::path tools = root / "tools", build = root / "build";
    fs::create_directories(tools);
    fs::create_directories(build);
    std::ofstream(build / "build.ninja") << "# configured\n";
    // One argument per line, appended, so a second cmake call would add its lines and fail the
    // exact comparison below.
    writeScript(tools / "cmake",
                "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" + (root / "cmake").string() + "'\n");
    writeScript(tools / "dpkg-query", "printf 'install ok installed'\n");
    writeScript(build / "lumivant", "printf '%s\\n' \"$@\" > '" + (root / "started").string() + "'\n");

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PATH", QString::fromStdString(tools.string()) + ":" + environment.value("PATH"));
    environment.insert("LUMIVANT_BUILD_DIR", QString::fromStdString(build.string()));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    // A value inherited from the caller's shell could otherwise change what the script does.
    environment.remove("LUMIVANT_SKIP_BENCHMARKS");
    QProcess run;
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::MergedChannels);
    // The argument holds a space on purpose: a script that forwarded it unquoted would leave two
    // lines in the started file instead of one.
    run.start("/bin/bash",
              {QString::fromStdString((fs::path(LUMIVANT_SOURCE_DIR) / "scripts" / "run").string()), "an argument"});
    ASSERT_TRUE(run.waitForFinished(120000));
    const std::string output = run.readAll().toStdString();
    EXPECT_EQ(run.exitCode(), 0) << output;
    EXPECT_EQ(lines(root / "cmake"),
              (std::vector<std::string>{"--build", build.string(), "--target", "lumivant_program"}))
        << output;
    EXPECT_EQ(lines(root / "started"), std::vector<std::string>{"an argument"}) << output;
    fs::remove_all(root);
}

// The program's target reaches every piece a start needs beside the executable, and no benchmark.
TEST(RunScript, TheProgramsTargetHoldsWhatAStartNeedsAndNoBenchmark) {
    QProcess ninja;
    // Ninja's inputs tool lists what a target depends on, direct and indirect, without building
    // anything.
    ninja.start(LUMIVANT_NINJA, {"-C", LUMIVANT_BINARY_DIR, "-t", "inputs", "lumivant_program"});
    ASSERT_TRUE(ninja.waitForFinished(120000));
    std::istringstream listed(ninja.readAllStandardOutput().toStdString());
    std::vector<std::string> inputs;
    for (std::string line; std::getline(listed, line);)
        inputs.push_back(line);
    ASSERT_FALSE(inputs.empty()) << ninja.readAllStandardError().toStdString();
    // An exact match of the whole line, so each piece is written as ninja prints it, relative to
    // the build folder.
    const auto holds = [&](const std::string& piece) {
        return std::find(inputs.begin(), inputs.end(), piece) != inputs.end();
    };
    for (const char* piece : {"lumivant-kernels", "liblumivant_network.so", "Contents/apps/lumivant-profile-updater",
                              "tools/icc/lumivant_make_icc", "tools/presets/lumivant_make_branded_presets"}) {
        EXPECT_TRUE(holds(piece)) << piece;
    }
    for (const std::string& input : inputs) {
        // The two conditions catch a bench folder at the top and one further down, while a path
        // such as workbench/a.o passes.
        EXPECT_FALSE(input.starts_with("bench/") || input.find("/bench/") != std::string::npos) << input;
    }
}

} // namespace
