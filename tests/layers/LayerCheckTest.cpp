// The include check of the library stack (scripts/check-layers with the table cmake/Layers.txt):
// the repository passes, and fixture trees laid out like the repository show what it refuses.
#include <gtest/gtest.h>

#include "support/TestEnvironment.h"

#include <QProcess>
#include <QStringList>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Root of the source tree, set by the build. The script and its table are taken from here in each
// run, even when the tree under check is a fixture elsewhere.
const fs::path kSource = LUMIVANT_SOURCE_DIR;

// What one run of the script gave. The defaults stand for a run that did not finish: -1 is neither
// the 0 of a tree that passes nor the 1 of a refused one, so each test fails on it.
struct CheckRun {
    int exitCode = -1;
    std::string output;
};

// Runs the script on the tree at `root` and waits for it. Fixtures are judged by the repository's
// own table, so a change of a library's name, floor or folders there can change the messages
// expected below.
CheckRun runCheck(const fs::path& root) {
    QProcess process;
    // Errors and normal output arrive in one stream, so a message is found whichever of the two
    // the script writes it to.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(LUMIVANT_PYTHON3, {QString::fromStdString((kSource / "scripts/check-layers").string()), "--root",
                              QString::fromStdString(root.string()), "--table",
                              QString::fromStdString((kSource / "cmake/Layers.txt").string())});
    // False after 60 seconds and also when Python could not be started; both give exit code -1
    // with no output.
    if (!process.waitForFinished(60000)) return {};
    return {process.exitCode(), process.readAll().toStdString()};
}

TEST(LayerCheck, EveryIncludeOfTheRepositoryPointsDown) {
    const CheckRun run = runCheck(kSource);
    EXPECT_EQ(run.exitCode, 0) << run.output;
}

// One fixture tree and the verdict expected for it.
struct Case {
    const char* name;
    // An empty text makes a header that is there only for an include to resolve to. Where the
    // included file is left out, as with state/State.h in the first case, the include is still
    // expected to be judged by the path it spells.
    std::vector<std::pair<const char*, const char*>> files; // path below the root, text
    int exitCode;
    // Searched for as a substring, so a case may stop before the end of the line, as "every
    // include" does.
    const char* message; // a part of the output
};

TEST(LayerCheck, FixtureTrees) {
    const std::vector<Case> cases{
        {"the GPU library includes the edit state",
         {{"gpu/Probe.cpp", "#include \"state/State.h\"\n"}},
         1,
         "gpu/Probe.cpp:1: lumivant_gpu (floor 1) includes state/State.h of lumivant_state (floor 2), a higher floor"},
        {"the film filters include the user interface",
         {{"processor/Probe.cpp", "#include \"gpu/Kernel.h\"\n#include \"ui/MainWindow.h\"\n"}},
         1,
         "processor/Probe.cpp:2: lumivant_processor (floor 5) includes ui/MainWindow.h"},
        {"two libraries of one floor",
         {{"profiles/Probe.cpp", "#include \"imaging/UniLoader.h\"\n"}},
         1,
         "another library of the same floor"},
        {"a ground-floor file kept in a higher library's folder",
         {{"app/Log.cpp", "#include \"app/Settings.h\"\n"}},
         1,
         "app/Log.cpp:1: lumivant_base (floor 0) includes app/Settings.h of lumivant_app (floor 3)"},
        {"an OpenCL file of the GPU library includes a film kernel",
         {{"gpu/kernels/probe.cl", "#include \"framework/shaders/shared/FilmProfile.h\"\n"}},
         1,
         "gpu/kernels/probe.cl:1: lumivant_gpu (floor 1) includes framework/shaders/shared/FilmProfile.h"},
        {"the catalogue includes the ground floor", {{"catalog/Browser.cpp", "#include \"catalog/FsUtil.h\"\n"}}, 0, "every include"},
        {"a file in a folder of no row",
         {{"framework/other/Probe.cpp", "#include \"app/Log.h\"\n"}},
         1,
         "framework/other/Probe.cpp: no library of cmake/Layers.txt holds this file"},
        // Judged by the file an include resolves to, as the compiler finds it.
        {"a bare include of the same folder's header of a higher library",
         {{"catalog/BrowserModel.cpp", "#include \"DirTreeView.h\"\n"}, {"catalog/DirTreeView.h", ""}},
         1,
         "catalog/BrowserModel.cpp:1: lumivant_catalog (floor 7) includes catalog/DirTreeView.h (as \"DirTreeView.h\") "
         "of lumivant_ui (floor 8), a higher floor"},
        {"an include in angle brackets",
         {{"gpu/Probe.cpp", "#include <state/State.h>\n"}, {"state/State.h", ""}},
         1,
         "gpu/Probe.cpp:1: lumivant_gpu (floor 1) includes state/State.h (as <state/State.h>) of lumivant_state"},
        {"an include up and over through \"..\"",
         {{"gpu/opencl/Probe.cpp", "#include \"../../session/Renderer.h\"\n"}, {"session/Renderer.h", ""}},
         1,
         "gpu/opencl/Probe.cpp:1: lumivant_gpu (floor 1) includes session/Renderer.h (as \"../../session/Renderer.h\") "
         "of lumivant_session (floor 6), a higher floor"},
        {"an include relative to the file's folder into a subfolder of a higher library",
         {{"state/Probe.cpp", "#include \"presets/PresetsManager.h\"\n"}, {"state/presets/PresetsManager.h", ""}},
         1,
         "state/Probe.cpp:1: lumivant_state (floor 2) includes state/presets/PresetsManager.h (as "
         "\"presets/PresetsManager.h\") of lumivant_presets (floor 4), a higher floor"},
        {"an include of a build-time program's header",
         {{"imaging/Probe.cpp", "#include \"tools/fixtures/DngWriter.h\"\n"}, {"tools/fixtures/DngWriter.h", ""}},
         1,
         "imaging/Probe.cpp:1: includes tools/fixtures/DngWriter.h, which no library holds"},
        {"bare, relative and angle-bracket includes that stay in the library or go down",
         {{"state/presets/Probe.cpp",
           "#include \"Preset.h\"\n#include \"../State.h\"\n#include <gpu/Hash.h>\n#include <vector>\n"},
          {"state/presets/Preset.h", ""},
          {"state/State.h", ""},
          {"gpu/Hash.h", ""}},
         0,
         "every include points down the library stack"},
        {"downward and own-library includes",
         {{"processor/Probe.cpp",
           "#include \"processor/Film.h\"\n#include \"profiles/User.h\"\n#include \"gpu/Error.h\"\n"
           "#include <vector>\n#include \"opencv2/core.hpp\"\n"},
          {"state/Probe.h", "  #  include \"gpu/Hash.h\"\n#include \"state/RangedValue.h\"\n"}},
         0,
         "every include points down the library stack"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A root for this case alone: files of an earlier tree would be checked along with it and
        // could change the verdict.
        const fs::path root = lumivant::test::makeTempDir("lumivant-layers");
        for (const auto& [path, text] : c.files) {
            // A file stream makes no folders. Folders that exist already are no error, which
            // matters when two files share one.
            fs::create_directories((root / path).parent_path());
            // The unnamed stream closes at the end of the statement, so the text is on disk before
            // the script starts.
            std::ofstream(root / path) << text;
        }
        const CheckRun run = runCheck(root);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        // The exit code alone would not do: Python also ends with 1 on an uncaught exception, so a
        // broken script could pass for a refusal.
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    }
}

} // namespace
