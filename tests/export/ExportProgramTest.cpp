// lumivant-export run as its own process, the way a person runs it: in a private data folder with
// the built-in profile set installed by the profile updater, on tiny generated TIFF, JPEG and DNG
// files (a film export that reports its stages in order and writes a filmed JPEG of the input's
// size; a profiled JPEG is converted to the working space first), and on the bad input it must
// refuse with its exit code, a message and no output file.
#include "support/GpuTestEnvironment.h"
#include "gpu/Command.h"
#include "gpu/ResourceFailure.h"
#include "gpu/opencl/Context.h"
#include "gpu/opencl/Program.h"
#include "DngWriter.h"
#include "RasterSceneWriter.h"
#include "app/Paths.h"
#include "app/Settings.h"
#include "imaging/UniLoader.h"
#include "state/EditSettings.h"
#include "support/MemoryGroup.h"
#include "support/TestEnvironment.h"

#include <exiv2/exiv2.hpp>
#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <sstream>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace lumivant::test {
namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 64;
constexpr int kHeight = 48;
const std::vector<std::string> kStageOrder = {"startup", "load",     "look",         "working-space", "upload",
                                              "film",    "download", "encode-write", "run",           "total"};

using Environment = std::vector<std::pair<std::string, std::string>>;

struct ProgramRun {
    int exitCode = -1;
    std::string errors; // standard error
    std::string output; // standard output (the log's lines)
};

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

// What a child runs between its fork and the program: empty when done, else why it could not.
// Only system calls there (the test process has threads).
using BeforeProgram = std::function<const char*()>;
// The exit code of a child whose preparation failed; its standard error says why.
constexpr int kNotPrepared = 77;

// Runs the program to its end with this process's environment changed by `changes`; its standard
// output and error go to files in `folder`. `before` runs in the child first.
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args, const fs::path& folder,
                      const Environment& changes, const BeforeProgram& before = {}) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        if (std::none_of(changes.begin(), changes.end(), [&](const auto& change) { return change.first == name; }))
            environment.push_back(text);
    }
    for (const auto& [name, value] : changes)
        environment.push_back(name + "=" + value);
    std::vector<std::string> arguments = {program};
    arguments.insert(arguments.end(), args.begin(), args.end());
    const auto pointers = [](std::vector<std::string>& strings) {
        std::vector<char*> result;
        for (std::string& s : strings)
            result.push_back(s.data());
        result.push_back(nullptr);
        return result;
    };
    std::vector<char*> argv = pointers(arguments);
    std::vector<char*> envp = pointers(environment);

    const fs::path out = folder / "stdout.txt";
    const fs::path err = folder / "stderr.txt";
    pid_t pid = 0;
    int spawned = 0;
    if (before) {
        pid = ::fork();
        if (pid == 0) {
            const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(outFd, 1);
            ::dup2(errFd, 2);
            if (const char* failure = before()) {
                const ssize_t ignored = ::write(2, failure, std::strlen(failure));
                (void)ignored;
                ::_exit(kNotPrepared);
            }
            ::execve(program.c_str(), argv.data(), envp.data());
            ::_exit(127);
        }
        spawned = pid > 0 ? 0 : errno;
    } else {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
    }
    ProgramRun run;
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << program << ": " << spawned;
        return run;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.errors = readFile(err);
    run.output = readFile(out);
    return run;
}

// A private data folder (XDG data home) for the runs of one test.
struct DataHome {
    fs::path root = makeTempDir("lumivant-export-home");

    fs::path profileFolder() const { return root / "lumivant" / "com.lumivant.desktop.v7"; }

    ProgramRun exportImage(const std::vector<std::string>& args, Environment changes = {},
                           const BeforeProgram& before = {}) const {
        changes.emplace_back("XDG_DATA_HOME", root.string());
        return runProgram(LUMIVANT_EXPORT_PROGRAM, args, root, changes, before);
    }

    // The built-in profile set, installed the application's way: by the profile updater.
    void installProfileSet() const {
        const ProgramRun run = runProgram(LUMIVANT_PROFILE_UPDATER, {"-c", profileFolder().string()}, root,
                                          {{"XDG_DATA_HOME", root.string()}});
        ASSERT_EQ(run.exitCode, 0) << run.errors;
    }
};

struct Inputs {
    fs::path folder = makeTempDir("lumivant-export-inputs");
    fs::path tiff = folder / "scene.tif";
    fs::path jpeg = folder / "scene.jpg";
    fs::path p3Jpeg = folder / "scene-p3.jpg"; // carries the bundle's Display P3 profile
    fs::path dng = folder / "scene.dng";
};

void embedIccProfile(const fs::path& image, const fs::path& profile) {
    const std::string bytes = readFile(profile);
    ASSERT_FALSE(bytes.empty()) << profile;
    auto file = Exiv2::ImageFactory::open(image.string());
    file->readMetadata();
    Exiv2::DataBuf buffer(reinterpret_cast<const Exiv2::byte*>(bytes.data()), static_cast<long>(bytes.size()));
    file->setIccProfile(buffer);
    file->writeMetadata();
}

const Inputs& inputs() {
    static const Inputs made = [] {
        Inputs in;
        EXPECT_TRUE(fixtures::writeSceneImage(in.tiff.string(), kWidth, kHeight));
        EXPECT_TRUE(fixtures::writeSceneImage(in.jpeg.string(), kWidth, kHeight));
        EXPECT_TRUE(fixtures::writeSceneImage(in.p3Jpeg.string(), kWidth, kHeight));
        embedIccProfile(in.p3Jpeg, fs::path(LUMIVANT_BUNDLE_DIR) / "Resources" / "icc" / "Display P3.icc");
        EXPECT_TRUE(fixtures::writeBayerDng(in.dng.string(), {.width = kWidth, .height = kHeight}));
        return in;
    }();
    return made;
}

struct StageLine {
    std::string name;
    std::string text; // the whole line
};

std::vector<StageLine> stageLines(const std::string& errors) {
    std::vector<StageLine> result;
    for (const std::string& line : lines(errors)) {
        if (!line.starts_with("stage ")) continue;
        std::istringstream fields(line.substr(6));
        StageLine stage{.name = {}, .text = line};
        double ms = -1.0;
        fields >> stage.name >> ms;
        EXPECT_GE(ms, 0.0) << line;
        result.push_back(std::move(stage));
    }
    return result;
}

std::vector<std::string> names(const std::vector<StageLine>& stages) {
    std::vector<std::string> result;
    for (const StageLine& stage : stages)
        result.push_back(stage.name);
    return result;
}

const StageLine& stageNamed(const std::vector<StageLine>& stages, const std::string& name) {
    static const StageLine none;
    const auto found = std::find_if(stages.begin(), stages.end(), [&](const StageLine& s) { return s.name == name; });
    return found == stages.end() ? none : *found;
}

std::string lineStartingWith(const std::string& errors, const std::string& start) {
    for (const std::string& line : lines(errors))
        if (line.starts_with(start)) return line;
    return {};
}

// The input as the application's loader decodes it, with no film: 8-bit BGR.
cv::Mat plainConversion(const fs::path& input) {
    EditSettings edit;
    auto loader = UniLoader::create(input.string(), &edit, false, false);
    loader->load();
    loader->decode();
    return loader->image().clone();
}

double meanAbsoluteDifference(const cv::Mat& a, const cv::Mat& b) {
    cv::Mat difference;
    cv::absdiff(a, b, difference);
    const cv::Scalar mean = cv::mean(difference);
    return (mean[0] + mean[1] + mean[2]) / 3.0;
}

// What JPEG encoding alone changes in an image (the program's encoder settings: OpenCV's defaults).
double jpegError(const cv::Mat& bgr) {
    std::vector<uchar> bytes;
    cv::imencode(".jpg", bgr, bytes);
    return meanAbsoluteDifference(cv::imdecode(bytes, cv::IMREAD_COLOR), bgr);
}

// The mean grey level of a column band of the scene's grey quadrant (lower right).
double greyQuadrantLevel(const cv::Mat& bgr, int firstColumn) {
    const cv::Rect band(firstColumn, kHeight / 2 + 4, 4, kHeight / 2 - 8);
    const cv::Scalar mean = cv::mean(bgr(band));
    return (mean[0] + mean[1] + mean[2]) / 3.0;
}

// The image writer's temporary files are hidden siblings of the output; none may stay.
void expectNoTemporaryFiles(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << "left behind: " << entry.path();
}

TEST(ExportProgram, FilmsTiffJpegAndDngIntoJpegsOfTheirSizeStageByStage) {
    DataHome home;
    home.installProfileSet();
    const fs::path preset = fs::path(LUMIVANT_BUNDLE_DIR) / "Resources" / "branded_presets" / "everyday-400.lvpreset";
    struct Case {
        const char* name;
        fs::path input;
        std::vector<std::string> options;
        const char* loader;
        const char* program; // where the first start of a data folder has its program, then the cache
        const char* workingSpace = "(in sRGB IEC61966-2.1, no conversion)";
    };
    // A driver that keeps its compiled kernels (PoCL) gets no binary cache: every start builds the
    // program from source and the driver supplies the kernels it compiled before.
    const bool driverKeepsKernels = !opencl::uses_binary_cache(opencl::Context(test::gpuQueue()).device());
    const char* const warm = driverKeepsKernels ? "kernels from the driver's cache" : "program from the binary cache";
    const Case cases[] = {
        {"TIFF", inputs().tiff, {}, "(raster loader, 8-bit, 64x48)", "program built from source"},
        {"JPEG", inputs().jpeg, {}, "(raster loader, 8-bit, 64x48)", warm},
        {"JPEG in Display P3",
         inputs().p3Jpeg,
         {},
         "(raster loader",
         warm,
         "(Display P3 to sRGB IEC61966-2.1 on the device"},
        {"DNG", inputs().dng, {}, "(LibRaw loader, 8-bit, 64x48)", warm},
        // Another look: its own kernels are compiled where the driver's folder lacks them.
        {"TIFF with a preset", inputs().tiff, {"--preset", preset.string()}, "(raster loader",
         driverKeepsKernels ? "program built from source" : warm},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path output = home.root / (std::string(c.name) + ".jpg");
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {c.input.string(), output.string()});
        const ProgramRun run = home.exportImage(args);
        ASSERT_EQ(run.exitCode, 0) << run.errors;

        const auto stages = stageLines(run.errors);
        EXPECT_EQ(names(stages), kStageOrder) << run.errors;
        EXPECT_NE(stageNamed(stages, "startup").text.find(c.program), std::string::npos) << run.errors;
        EXPECT_NE(stageNamed(stages, "load").text.find(c.loader), std::string::npos) << run.errors;
        EXPECT_NE(stageNamed(stages, "look").text.find("prepared beside the load"), std::string::npos) << run.errors;
        EXPECT_NE(stageNamed(stages, "working-space").text.find(c.workingSpace), std::string::npos) << run.errors;
        EXPECT_NE(lineStartingWith(run.errors, "chain base: ").find("film profile"), std::string::npos) << run.errors;

        const cv::Mat written = cv::imread(output.string(), cv::IMREAD_COLOR);
        ASSERT_FALSE(written.empty()) << "the output does not decode";
        EXPECT_EQ(written.size(), cv::Size(kWidth, kHeight));

        // Filmed: far more changed than JPEG encoding alone changes, and still the scene (the grey
        // ramp still rises from left to right).
        const cv::Mat plain = plainConversion(c.input);
        const double filmed = meanAbsoluteDifference(written, plain);
        const double encodingAlone = jpegError(plain);
        EXPECT_GT(filmed, 3.0 * encodingAlone + 2.0) << "filmed " << filmed << ", JPEG alone " << encodingAlone;
        EXPECT_LT(greyQuadrantLevel(written, kWidth / 2 + 2) + 10.0, greyQuadrantLevel(written, kWidth - 6));
    }

    // A film preset that is switched off is no film look: refused, not timed.
    const fs::path off = preset.parent_path() / "original.lvpreset";
    const fs::path unfilmed = home.root / "original.jpg";
    const ProgramRun refused = home.exportImage({"--preset", off.string(), inputs().tiff.string(), unfilmed.string()});
    EXPECT_EQ(refused.exitCode, 2) << refused.errors;
    EXPECT_NE(refused.errors.find(off.string() + ": the preset switches the film off"), std::string::npos)
        << refused.errors;
    EXPECT_FALSE(fs::exists(unfilmed));
}

// Compiled kernels are shared objects below the driver's kernel cache folder.
std::size_t compiledKernelFiles(const fs::path& folder) {
    std::size_t count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        count += entry.path().extension() == ".so" ? 1 : 0;
    return count;
}

// A driver that compiles each kernel at its first launch (PoCL) over an empty kernel cache folder:
// the start-up compiles the first renders' kernels and says how many, the film then compiles none;
// the next start says the kernels come from the driver's cache and compiles nothing.
// A panorama one pixel wider than the device's largest image is filmed at its full size where
// textures are buffers; where they are images, its upload fails with what happened (the image
// side beyond the device's largest image), not as a GPU error, and nothing is written.
TEST(ExportProgram, APanoramaWiderThanTheDevicesLargestImageIsFilmedWhole) {
    DataHome home;
    home.installProfileSet();
    const auto largest = Command(test::gpuQueue(), false).get_max_texture_size(TextureDesc::i2D).width;
    const fs::path folder = makeTempDir("lumivant-export-panorama");
    const fs::path panorama = folder / "panorama.tif";
    const int width = static_cast<int>(largest) + 1;
    ASSERT_TRUE(fixtures::writeSceneImage(panorama.string(), width, 8));

    const fs::path output = folder / "panorama.jpg";
    const ProgramRun whole = home.exportImage({panorama.string(), output.string()},
                                              {{"LUMIVANT_TEXTURE_STORAGE", "buffer"}});
    ASSERT_EQ(whole.exitCode, 0) << whole.errors;
    const cv::Mat written = cv::imread(output.string(), cv::IMREAD_COLOR);
    EXPECT_EQ(written.size(), cv::Size(width, 8));
    fs::remove(output);

    const ProgramRun images = home.exportImage({panorama.string(), output.string()},
                                               {{"LUMIVANT_TEXTURE_STORAGE", "image"}});
    EXPECT_EQ(images.exitCode, 3) << images.errors;
    const auto errorLines = lines(images.errors);
    ASSERT_FALSE(errorLines.empty());
    EXPECT_EQ(errorLines.back(), "lumivant-export: the upload failed: image side " + grouped(width) +
                                     " exceeds the device's largest image (" + std::to_string(largest) + ")")
        << images.errors;
    EXPECT_EQ(images.errors.find("GPU error"), std::string::npos) << images.errors;
    EXPECT_FALSE(fs::exists(output));
}

// The start-up says how many kernels it compiled: those of the look it exports, each look's start
// over the same driver folder compiling what the looks before it did not, and the film then none.
// A look exported before starts from the driver's cache.
TEST(ExportProgram, StartUpSaysWhetherItCompiledTheKernelsIntoAnEmptyDriverCache) {
    DataHome home;
    home.installProfileSet();
    const fs::path kernels = makeTempDir("lumivant-export-kernels");
    const fs::path output = home.root / "kernels.jpg";
    const Environment driverFolder = {{"POCL_CACHE_DIR", kernels.string()}};
    const bool driverKeepsKernels = !opencl::uses_binary_cache(opencl::Context(test::gpuQueue()).device());
    const fs::path branded = fs::path(LUMIVANT_BUNDLE_DIR) / "Resources" / "branded_presets";
    const auto exportWith = [&](const std::vector<std::string>& look) {
        std::vector<std::string> arguments = look;
        arguments.insert(arguments.end(), {inputs().tiff.string(), output.string()});
        const ProgramRun run = home.exportImage(arguments, driverFolder);
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_FALSE(std::regex_search(run.output, std::regex("kernel compiler [0-9]+ ")))
            << "a kernel compiler failed: " << run.output << run.errors;
        return stageNamed(stageLines(run.errors), "startup").text;
    };
    const std::vector<std::string> looks[] = {
        {}, // the product's look with its film
        {"--preset", (branded / "cinema-night.lvpreset").string()},
        {"--preset", (branded / "instant-memories.lvpreset").string()},
    };
    std::size_t before = 0;
    for (const auto& look : looks) {
        const std::string name = look.empty() ? "no preset" : look.back();
        SCOPED_TRACE(name);
        const std::string coldStartUp = exportWith(look);
        if (!driverKeepsKernels) {
            // The driver compiles at build time: nothing is compiled at start-up, and nothing said.
            EXPECT_EQ(coldStartUp.find("kernels"), std::string::npos) << coldStartUp;
            return;
        }
        const std::string compiled = " kernels compiled into the driver's cache";
        const std::size_t said = coldStartUp.find(compiled);
        ASSERT_NE(said, std::string::npos) << coldStartUp;
        const std::size_t number = coldStartUp.rfind(", ", said) + 2;
        const std::size_t files = compiledKernelFiles(kernels);
        EXPECT_GT(files, before);
        EXPECT_EQ(coldStartUp.substr(number, said - number), std::to_string(files - before))
            << "every kernel the export added to the folder was compiled at start-up, none by the film";
        before = files;
    }
    for (const auto& look : looks) {
        SCOPED_TRACE(look.empty() ? "no preset, again" : look.back() + ", again");
        const std::string warmStartUp = exportWith(look);
        EXPECT_NE(warmStartUp.find("program built from source, kernels from the driver's cache"), std::string::npos)
            << warmStartUp;
    }
    EXPECT_EQ(compiledKernelFiles(kernels), before);
}

// Where the driver keeps its compiled kernels (POCL_CACHE_DIR) takes no file: a plain file, a
// read-only file system, a full one. The export still runs, with a private folder of its own under
// TMPDIR that is gone once it exits, and says why in its log.
struct UnusableKernelFolder {
    const char* name;
    // Makes `cache` unusable in the child, in a mount namespace of its own when it mounts.
    std::function<BeforeProgram(const fs::path& base, const fs::path& cache)> make;
    const char* reason; // the system's words for it
};

void expectExportsBeside(const UnusableKernelFolder& c, std::vector<std::string>* refused) {
    SCOPED_TRACE(c.name);
    DataHome home;
    home.installProfileSet();
    const fs::path base = makeTempDir("lumivant-kernel-folder");
    const fs::path cache = base / "kcache";
    const fs::path temporary = base / "tmp";
    fs::create_directories(temporary);
    const fs::path output = home.root / "exported.jpg";
    const ProgramRun run = home.exportImage({inputs().tiff.string(), output.string()},
                                            {{"POCL_CACHE_DIR", cache.string()}, {"TMPDIR", temporary.string()}},
                                            c.make(base, cache));
    if (run.exitCode == kNotPrepared && refused != nullptr) {
        refused->push_back(std::string(c.name) + ": " + run.errors);
        return;
    }
    const std::string said = run.output + run.errors;
    ASSERT_EQ(run.exitCode, 0) << said;
    EXPECT_EQ(cv::imread(output.string(), cv::IMREAD_COLOR).size(), cv::Size(kWidth, kHeight));
    const std::size_t at = said.find("The driver's kernel cache folder " + cache.string() + " cannot be used (");
    ASSERT_NE(at, std::string::npos) << said;
    EXPECT_NE(said.find(c.reason, at), std::string::npos) << said;
    EXPECT_NE(said.find("kernels are compiled into " + temporary.string() + "/lumivant-kernels-", at),
              std::string::npos)
        << said;
    EXPECT_TRUE(fs::is_empty(temporary)) << "the private folder stayed after the exit";
}

// The child's own mount namespace, in which only the test's folder is private, with a small
// tmpfs mounted at `cache`; when `fill` the tmpfs is filled to the last byte.
BeforeProgram mountSmallFileSystem(const fs::path& base, const fs::path& cache, unsigned long flags, bool fill) {
    fs::create_directories(cache);
    return [base = base.string(), cache = cache.string(), filler = (cache / "filler").string(), flags,
            fill]() -> const char* {
        if ((::geteuid() != 0 && ::unshare(CLONE_NEWUSER) != 0) || ::unshare(CLONE_NEWNS) != 0)
            return "no mount namespace of its own";
        if (::mount(base.c_str(), base.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            ::mount(nullptr, base.c_str(), nullptr, MS_PRIVATE, nullptr) != 0)
            return "the test folder could not be made a private mount";
        if (::mount("tmpfs", cache.c_str(), "tmpfs", fill ? 0 : flags, "size=256k") != 0)
            return "no small file system could be mounted";
        if (fill) {
            const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT, 0600);
            static char block[4096];
            while (fd >= 0 && ::write(fd, block, sizeof block) > 0) {
            }
            const ssize_t last = fd >= 0 ? ::write(fd, block, 1) : -1; // not one byte more
            if (fd < 0 || last >= 0) return "the small file system could not be filled";
            ::close(fd);
        }
        return nullptr;
    };
}

TEST(ExportProgram, AKernelCacheFolderThatIsAFileFallsBackToAPrivateFolder) {
    expectExportsBeside({"a file",
                         [](const fs::path&, const fs::path& cache) {
                             std::ofstream(cache) << "not a folder";
                             return BeforeProgram{};
                         },
                         "it is not a folder"},
                        nullptr);
}

TEST(ExportProgram, AReadOnlyOrFullKernelCacheFolderFallsBackToAPrivateFolder) {
    const UnusableKernelFolder cases[] = {
        {"read-only",
         [](const fs::path& base, const fs::path& cache) {
             return mountSmallFileSystem(base, cache, MS_RDONLY, false);
         },
         "Read-only file system"},
        {"full",
         [](const fs::path& base, const fs::path& cache) { return mountSmallFileSystem(base, cache, 0, true); },
         "No space left on device"},
    };
    std::vector<std::string> refused;
    for (const UnusableKernelFolder& c : cases)
        expectExportsBeside(c, &refused);
    if (!refused.empty()) {
        std::string why;
        for (const std::string& line : refused)
            why += "\n  " + line;
        GTEST_SKIP() << "these cases did not run, the machine refuses the mounts they need:" << why;
    }
}

// A disk that fills while the export's first compile writes the driver's kernels, played for the
// export and every kernel compiler it starts by a preloaded library (support/FillingDisk.cpp): the
// export ends with no film render, writes nothing, and its last line, the one a person reads, names
// the full disk and the folder (no more the driver's failed build of the program that followed).
TEST(ExportProgram, ADiskThatFillsDuringTheCompileIsTheExportsLastLine) {
    DataHome home;
    home.installProfileSet();
    const fs::path base = makeTempDir("lumivant-export-filling");
    const fs::path kernels = base / "kcache";
    fs::create_directories(kernels);
    const fs::path ledger = base / "ledger";
    { std::ofstream(ledger, std::ios::binary) << std::string(16, '\0'); }
    const fs::path output = home.root / "filled.jpg";
    const ProgramRun run = home.exportImage({inputs().tiff.string(), output.string()},
                                            {{"POCL_CACHE_DIR", kernels.string()},
                                             {"LD_PRELOAD", LUMIVANT_FILLING_DISK_LIBRARY},
                                             {"LUMIVANT_FILLING_DISK_FOLDER", kernels.string()},
                                             {"LUMIVANT_FILLING_DISK_ROOM", "300000"},
                                             {"LUMIVANT_FILLING_DISK_FROM", ".so"}, // a kernel's linked code
                                             {"LUMIVANT_FILLING_DISK_LEDGER", ledger.string()}});
    std::uint64_t written = 0;
    std::ifstream(ledger, std::ios::binary).read(reinterpret_cast<char*>(&written), sizeof written);
    ASSERT_EQ(written, 300000u) << "the disk did not fill\n" << run.errors;
    EXPECT_EQ(run.exitCode, 3) << run.errors;
    EXPECT_FALSE(fs::exists(output));
    const std::vector<std::string> said = lines(run.errors);
    ASSERT_FALSE(said.empty());
    const std::string& last = said.back();
    EXPECT_EQ(last.rfind("lumivant-export: ", 0), 0u) << last;
    EXPECT_NE(last.find(kernels.string()), std::string::npos) << last;
    EXPECT_NE(last.find("No space left on device"), std::string::npos) << last;
}

// The first kernel reading the decoded pixels and the last writing the encoder's 8-bit pixels
// export what the float conversions on the host exported.
// A branded look at half its impact, so that its output blend mixes in the unprocessed image;
// without grain, whose draw differs from run to run.
fs::path halfImpactLook(const fs::path& folder) {
    const fs::path branded = fs::path(LUMIVANT_BUNDLE_DIR) / "Resources" / "branded_presets" / "everyday-400.lvpreset";
    nlohmann::json preset = nlohmann::json::parse(readFile(branded));
    nlohmann::json& state = preset.at("preset").at("state");
    state.at("grain_options").at("enabled") = false;
    state.at("output").at("opacity").at("value") = 50.0;
    const fs::path look = folder / "half impact.lvpreset";
    std::ofstream(look) << preset.dump();
    return look;
}

TEST(ExportProgram, DeviceBordersExportWhatTheHostBordersExported) {
    DataHome home;
    home.installProfileSet();
    struct Case {
        const char* name;
        fs::path input;
        std::vector<std::string> look;
    };
    const std::vector<std::string> halfImpact = {"--preset", halfImpactLook(home.root).string()};
    const Case cases[] = {{"TIFF", inputs().tiff, {}},
                          {"JPEG in Display P3", inputs().p3Jpeg, {}},
                          {"DNG", inputs().dng, {}},
                          {"TIFF, a look that mixes in the unprocessed image", inputs().tiff, halfImpact}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path device = home.root / (std::string(c.name) + " device.jpg");
        const fs::path host = home.root / (std::string(c.name) + " host.jpg");
        std::vector<std::string> deviceArgs = c.look, hostArgs = c.look;
        deviceArgs.insert(deviceArgs.end(), {c.input.string(), device.string()});
        hostArgs.insert(hostArgs.end(), {"--host-borders", c.input.string(), host.string()});
        const ProgramRun deviceRun = home.exportImage(deviceArgs);
        ASSERT_EQ(deviceRun.exitCode, 0) << deviceRun.errors;
        const ProgramRun hostRun = home.exportImage(hostArgs);
        ASSERT_EQ(hostRun.exitCode, 0) << hostRun.errors;
        EXPECT_NE(stageNamed(stageLines(deviceRun.errors), "upload").text.find("by the first kernel"),
                  std::string::npos)
            << deviceRun.errors;
        EXPECT_NE(stageNamed(stageLines(hostRun.errors), "upload").text.find("RGBA float"), std::string::npos)
            << hostRun.errors;
        const cv::Mat fromDevice = cv::imread(device.string(), cv::IMREAD_COLOR);
        const cv::Mat fromHost = cv::imread(host.string(), cv::IMREAD_COLOR);
        ASSERT_EQ(fromDevice.size(), cv::Size(kWidth, kHeight));
        ASSERT_EQ(fromHost.size(), fromDevice.size());
        EXPECT_LE(cv::norm(fromDevice, fromHost, cv::NORM_INF), 1.0);
        EXPECT_GT(meanAbsoluteDifference(fromDevice, plainConversion(c.input)), 3.0) << "both filmed";
    }
}

// Settings that name a device this machine does not have, saved in the data folder.
fs::path seedSettings(const DataHome& home) {
    const std::string previous = std::getenv("XDG_DATA_HOME"); // set by the test main
    ::setenv("XDG_DATA_HOME", home.root.c_str(), 1);
    Settings seeded;
    seeded.system.deviceId = "a device that is gone";
    seeded.save();
    const fs::path file = paths::settingsFile();
    ::setenv("XDG_DATA_HOME", previous.c_str(), 1);
    return file;
}

TEST(ExportProgram, RepeatReportsTheColdRunBesideWarmMediansAndReplacesTheOutput) {
    DataHome home;
    home.installProfileSet();
    // The device is chosen as the application chooses it, but the user's files stay as they are.
    const fs::path settings = seedSettings(home);
    const std::string savedSettings = readFile(settings);
    const fs::path output = home.root / "repeated.jpg";
    { std::ofstream(output) << "an older file"; }
    const ProgramRun run = home.exportImage({"--repeat", "3", inputs().tiff.string(), output.string()});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const auto stages = stageLines(run.errors);
    ASSERT_EQ(names(stages), kStageOrder) << run.errors;
    for (const StageLine& stage : stages) {
        const bool road = stage.name != "startup" && stage.name != "total";
        EXPECT_EQ(stage.text.find(" warm-median ") != std::string::npos, road) << stage.text;
    }
    EXPECT_NE(stageNamed(stages, "run").text.find("3 runs, the first cold"), std::string::npos) << run.errors;
    EXPECT_EQ(cv::imread(output.string()).size(), cv::Size(kWidth, kHeight));
    expectNoTemporaryFiles(home.root);
    EXPECT_EQ(readFile(settings), savedSettings);
    for (const char* name : {"lifecycle.json", "favorites.json", "settings.json.bad"})
        EXPECT_FALSE(fs::exists(settings.parent_path() / name)) << name;
}

// The first run's decode begins before the device is opened and goes on beside it; a repeated run
// decodes after it. Both write the same file, for a raw file and a raster one.
TEST(ExportProgram, TheLoadBesideTheStartUpExportsWhatALoadAfterItExports) {
    DataHome home;
    home.installProfileSet();
    for (const fs::path& input : {inputs().dng, inputs().tiff}) {
        SCOPED_TRACE(input.filename().string());
        const fs::path beside = home.root / "beside.jpg";
        const fs::path after = home.root / "after.jpg";
        const ProgramRun first = home.exportImage({input.string(), beside.string()});
        ASSERT_EQ(first.exitCode, 0) << first.errors;
        EXPECT_NE(stageNamed(stageLines(first.errors), "load").text.find("beside the start-up"), std::string::npos)
            << first.errors;
        // The second of two runs writes last.
        const ProgramRun repeated = home.exportImage({"--repeat", "2", input.string(), after.string()});
        ASSERT_EQ(repeated.exitCode, 0) << repeated.errors;
        const std::string written = readFile(beside);
        ASSERT_FALSE(written.empty());
        EXPECT_TRUE(written == readFile(after)) << "the two loads exported different files";
    }
}

// Every raster road of the export (TIFF, JPEG and PNG in, JPEG out) runs on the codec libraries
// themselves: the dynamic linker, asked to list every object it loads, never loads OpenCV's codec
// library into the process, neither with the program nor later.
TEST(ExportProgram, NoRoadLoadsOpenCvsCodecLibrary) {
    DataHome home;
    home.installProfileSet();
    const fs::path png = home.root / "scene.png";
    ASSERT_TRUE(cv::imwrite(png.string(), cv::imread(inputs().tiff.string(), cv::IMREAD_COLOR)));
    for (const fs::path& input : {inputs().tiff, inputs().jpeg, png}) {
        SCOPED_TRACE(input.filename().string());
        const fs::path trace = home.root / "loaded";
        const ProgramRun run = home.exportImage({input.string(), (home.root / "out.jpg").string()},
                                                {{"LD_DEBUG", "files"}, {"LD_DEBUG_OUTPUT", trace.string()}});
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        std::string loaded;
        for (const auto& entry : fs::directory_iterator(home.root)) {
            if (!entry.path().filename().string().starts_with("loaded.")) continue;
            loaded += readFile(entry.path());
            fs::remove(entry.path());
        }
        ASSERT_NE(loaded.find("libtiff"), std::string::npos) << "the trace lists the loaded objects";
        EXPECT_EQ(loaded.find("imgcodecs"), std::string::npos) << "OpenCV's codec library was loaded";
    }
}

// Moves the child into `group` (system calls only: the test process has threads).
BeforeProgram joining(const test::MemoryGroup& group) {
    return [&group]() -> const char* { return group.admit(::getpid()) ? nullptr : "cannot join the memory group"; };
}

// In a memory group where an allocation past the limit does not fail but the kernel kills, a small
// file whose image needs more than the group allows is refused with a message and the exit code of
// memory that ran out (nothing decoded, no output), while a small image exports in the same group;
// in a group twice as large the same image fits (its decoded samples and one float frame, 1.2 GB at
// its peak) and is exported, not refused.
TEST(ExportProgram, AnImageTooLargeForItsMemoryGroupIsRefusedNotKilledAndOneThatFitsIsExported) {
    DataHome home;
    home.installProfileSet();
    const fs::path folder = makeTempDir("lumivant-export-group");
    // 8000 × 8000 zeros in a few megabytes: decoded 192 MB, within what the decoder may take; its
    // film's float frame alone is 1 GB.
    const fs::path zeros = folder / "zeros.tif";
    ASSERT_TRUE(cv::imwrite(zeros.string(), cv::Mat::zeros(8000, 8000, CV_8UC3)));
    ASSERT_LT(fs::file_size(zeros), 4'000'000u);
    const fs::path output = folder / "zeros.jpg";
    {
        const test::MemoryGroup group(1ull << 30);
        if (!group.made()) GTEST_SKIP() << "no memory group can be made here";
        const ProgramRun refused = home.exportImage({zeros.string(), output.string()}, {}, joining(group));
        EXPECT_EQ(refused.exitCode, 3) << refused.errors;
        EXPECT_NE(refused.errors.find("Not enough memory for this image: 8000 x 8000 pixels"), std::string::npos)
            << refused.errors;
        EXPECT_NE(refused.errors.find(zeros.string()), std::string::npos) << refused.errors;
        EXPECT_FALSE(fs::exists(output));

        const fs::path small = folder / "small.jpg";
        const ProgramRun exported = home.exportImage({inputs().tiff.string(), small.string()}, {}, joining(group));
        EXPECT_EQ(exported.exitCode, 0) << exported.errors;
        EXPECT_TRUE(fs::exists(small));
    }
    const test::MemoryGroup twice(2ull << 30);
    ASSERT_TRUE(twice.made());
    const ProgramRun exported = home.exportImage({zeros.string(), output.string()}, {}, joining(twice));
    EXPECT_EQ(exported.exitCode, 0) << exported.errors;
    EXPECT_EQ(cv::imread(output.string(), cv::IMREAD_REDUCED_COLOR_8).size(), cv::Size(1000, 1000));
}

// While it lives, opens the FIFO for writing now and then once 30 s have passed (a program that
// waits to read it then goes on), and never before.
class LateFifoWriter {
public:
    explicit LateFifoWriter(fs::path fifo)
        : fifo_(std::move(fifo)), thread_([this] {
              std::unique_lock lock(mutex_);
              if (ended_.wait_for(lock, std::chrono::seconds(30), [this] { return done_; })) return;
              while (!ended_.wait_for(lock, std::chrono::seconds(1), [this] { return done_; })) {
                  const int fd = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK); // ENXIO while nobody reads
                  if (fd >= 0) ::close(fd);
              }
          }) {}
    ~LateFifoWriter() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        ended_.notify_all();
        thread_.join();
    }
    LateFifoWriter(const LateFifoWriter&) = delete;
    LateFifoWriter& operator=(const LateFifoWriter&) = delete;

private:
    fs::path fifo_;
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    std::thread thread_; // last: starts once the members it reads are made
};

TEST(ExportProgram, BadInputGetsItsExitCodeAMessageAndNoOutput) {
    DataHome installed;
    installed.installProfileSet();
    const DataHome empty; // no profile set installed
    const fs::path folder = makeTempDir("lumivant-export-bad");
    const fs::path output = folder / "out.jpg";
    const std::string tiff = inputs().tiff.string();
    const fs::path missing = folder / "missing.tif";
    const fs::path aFolder = folder / "a-folder.tif";
    fs::create_directories(aFolder);
    const fs::path aFifo = folder / "a-fifo.tif";
    ASSERT_EQ(::mkfifo(aFifo.c_str(), 0600), 0);
    const fs::path brokenJpeg = folder / "broken.jpg";
    const fs::path brokenDng = folder / "broken.dng";
    const fs::path brokenPreset = folder / "broken.lvpreset";
    for (const fs::path& broken : {brokenJpeg, brokenDng, brokenPreset})
        std::ofstream(broken) << "not what the name says";
    const fs::path missingPreset = folder / "missing.lvpreset";
    // Tests run as root, which writes into read-only folders: the output's parent is a regular file.
    const fs::path notAFolder = folder / "not-a-folder";
    std::ofstream(notAFolder) << "a file";
    const fs::path unwritable = notAFolder / "out.jpg";
    const fs::path noIcd = folder / "no-icd";
    fs::create_directories(noIcd);

    struct Case {
        const char* name;
        std::vector<std::string> args;
        int exitCode;
        std::vector<std::string> message; // pieces of the last line of standard error
        const DataHome* home = nullptr;   // the installed one when null
        Environment environment = {};
    };
    const std::string updater = "lumivant-profile-updater -c " + empty.profileFolder().string();
    const Case cases[] = {
        {"missing input", {missing.string(), output.string()}, 2, {missing.string(), "does not exist"}},
        {"input that is a folder", {aFolder.string(), output.string()}, 2, {aFolder.string(), "is a folder"}},
        // Never waited on: nobody writes into it.
        {"input that is a FIFO", {aFifo.string(), output.string()}, 2, {aFifo.string(), "is not a regular file"}},
        {"JPEG no loader decodes",
         {brokenJpeg.string(), output.string()},
         2,
         {brokenJpeg.string(), "no loader decodes this file"}},
        {"DNG no loader decodes",
         {brokenDng.string(), output.string()},
         2,
         {brokenDng.string(), "no loader decodes this file"}},
        {"unknown option", {"--frobnicate", tiff, output.string()}, 2, {"unknown option '--frobnicate'", "usage:"}},
        {"output that is no JPEG", {tiff, (folder / "out.png").string()}, 2, {"out.png", "must be a .jpg"}},
        {"missing preset",
         {"--preset", missingPreset.string(), tiff, output.string()},
         2,
         {missingPreset.string(), "does not exist"}},
        {"preset that cannot be read",
         {"--preset", brokenPreset.string(), tiff, output.string()},
         2,
         {brokenPreset.string(), "not a preset file"}},
        {"no OpenCL device (no ICD)",
         {tiff, output.string()},
         3,
         {"no OpenCL device"},
         nullptr,
         {{"OCL_ICD_VENDORS", noIcd.string()}}},
        // The decode runs beside the device's opening: when both fail, the device's failure is told,
        // as when the load came after it.
        {"no OpenCL device (no ICD) and a DNG no loader decodes",
         {brokenDng.string(), output.string()},
         3,
         {"no OpenCL device"},
         nullptr,
         {{"OCL_ICD_VENDORS", noIcd.string()}}},
        {"no profile set installed",
         {tiff, output.string()},
         3,
         {"adox-color-implosion-100 is not installed", updater},
         &empty},
        {"output that cannot be written", {tiff, unwritable.string()}, 4, {unwritable.string(), "cannot be written"}},
    };
    // Should the program wait on the FIFO after all, a writer comes after a while, so that the
    // case fails instead of hanging.
    const LateFifoWriter lateWriter(aFifo);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DataHome& home = c.home != nullptr ? *c.home : installed;
        const ProgramRun run = home.exportImage(c.args, c.environment);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.errors;
        const auto errorLines = lines(run.errors);
        ASSERT_FALSE(errorLines.empty());
        const std::string& message = errorLines.back();
        EXPECT_TRUE(message.starts_with("lumivant-export: ")) << run.errors;
        for (const std::string& piece : c.message)
            EXPECT_NE(message.find(piece), std::string::npos) << piece << "\n" << run.errors;
        EXPECT_EQ(stageNamed(stageLines(run.errors), "run").name, "") << "no run may be reported";
        EXPECT_FALSE(fs::exists(output));
        EXPECT_FALSE(fs::exists(unwritable));
        expectNoTemporaryFiles(folder);
        // The hint names the updater by its real path (the bundle link beside this program may be
        // missing in a copied build folder): a program that runs.
        if (c.home == &empty) {
            const auto named = message.find(" -c ");
            ASSERT_NE(named, std::string::npos) << message;
            const std::size_t start = message.rfind(' ', named - 1) + 1;
            const std::string hinted = message.substr(start, named - start);
            EXPECT_TRUE(fs::is_regular_file(hinted)) << hinted;
            EXPECT_EQ(::access(hinted.c_str(), X_OK), 0) << hinted;
            EXPECT_EQ(fs::canonical(hinted).string(), hinted) << "a path through a link";
        }
    }

    // A failed export leaves an existing file at the output path as it was.
    std::ofstream(output) << "an older file";
    EXPECT_EQ(installed.exportImage({brokenJpeg.string(), output.string()}).exitCode, 2);
    EXPECT_EQ(readFile(output), "an older file");
}

} // namespace
} // namespace lumivant::test
