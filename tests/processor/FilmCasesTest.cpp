// Whole-chain cases as data: every folder below tests/data/processor/ holds an edit document
// (edit.json, as the catalogue stores one) and the image the film filter renders from it
// (expected.png, 16-bit RGB). Each case renders the generated chart through processor::Film with
// the built-in profile set installed and compares. A new case is a new folder: copy an edit.json,
// change it, and let the test write its expected image (below).
//
// Each case also renders through the per-stage path (processor::set_pointwise_runs(false)), the
// reference of the fused runs of pointwise stages: the two agree within kFusedDifference. And
// through the fused runs with their pure colour stages baked into cubes (the renderer's path):
// within one 8-bit step of the per-stage path after the chain's output encoding.
//
// After a deliberate change of the look, rewrite the expected images with
//     LUMIVANT_REWRITE_FILM_CASES=1 build/tests/processor/processor_film_test --gtest_filter='FilmCases.*'
// look at each rewritten expected.png beside the input chart (<build>/test-output/film-cases/
// input.png), and commit them with the change. A failing case writes what it rendered to
// <build>/test-output/film-cases/<case>.png.
//
// Profiles: film and print ids resolve against the installed set as a document from outside
// does; a camera profile's local path resolves in the user's folder, where the test installs
// the camera profile "/LUTs/camera/test-camera.xmp".
#include "FilmFixtures.h"

#include "app/Paths.h"
#include "gpu/Function.h"
#include "processor/Film.h"
#include "processor/PointwiseCubeKernel.h"
#include "processor/PointwiseRunKernel.h"
#include "profiles/CoreAssetsManager.h"
#include "profiles/MLutRegistry.h"
#include "profiles/User.h"
#include "state/EditSettingsDocument.h"
#include "state/ProfileContext.h"
#include "support/GpuTestEnvironment.h"
#include "support/TestEnvironment.h"
#include "tools/profile_tool/ProfileSet.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

namespace lumivant::test {
namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 64;
constexpr int kHeight = 48;
// PoCL's float results may differ between machines in the last places (vector width, fused
// multiply-adds); a 16-bit level is 1.5e-5. Any single value may be off by 2e-4, the mean of all
// by 1e-5. Changing the constant term of a curve of the film profile kernel by 5e-5 shifts the
// mean by about as much, and fails.
constexpr double kMaxDifference = 2e-4;
constexpr double kMeanDifference = 1e-5;
// The fused run applies the stages' own pixel functions in the same order; only the compiler's
// contraction of the inlined arithmetic may differ from the separate kernels.
constexpr double kFusedDifference = 2e-6;
// A baked cube is read trilinearly between its grid points: one 8-bit step of the output.
constexpr double kBakedDifference = 1.0 / 255.0;

// The input of every case: 8 x 4 flat patches (eight hues at three saturations, then greys),
// a grey ramp and a hue ramp; RGBA, alpha 1.
std::vector<float> chart() {
    std::vector<float> rgba(static_cast<std::size_t>(kWidth) * kHeight * 4, 1.0f);
    auto hsv = [](float h, float s, float v, float* out) {
        for (int c = 0; c < 3; ++c) {
            const float k = std::fmod(5.0f - 2.0f * c + h * 6.0f, 6.0f); // red 5, green 3, blue 1
            out[c] = v - v * s * std::clamp(std::min(k, 4.0f - k), 0.0f, 1.0f);
        }
    };
    const float saturation[] = {0.9f, 0.55f, 0.25f, 0.0f};
    const float value[] = {0.85f, 0.65f, 0.45f, 0.0f};
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            float* p = &rgba[(static_cast<std::size_t>(y) * kWidth + x) * 4];
            if (y < 32) {
                const int column = x / 8, row = y / 8;
                const float v = row < 3 ? value[row] : (column + 0.5f) / 8.0f;
                hsv(column / 8.0f, saturation[row], v, p);
            } else if (y < 40) {
                p[0] = p[1] = p[2] = x / float(kWidth - 1);
            } else {
                hsv(x / float(kWidth), 0.8f, 0.3f + 0.6f * (y - 40) / 7.0f, p);
            }
        }
    return rgba;
}

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

cv::Mat toPng16(const std::vector<float>& rgba) {
    auto level = [](float v) { return static_cast<std::uint16_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 65535.0f)); };
    cv::Mat image(kHeight, kWidth, CV_16UC3);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const float* p = &rgba[(static_cast<std::size_t>(y) * kWidth + x) * 4];
            image.at<cv::Vec3w>(y, x) = cv::Vec3w(level(p[2]), level(p[1]), level(p[0]));
        }
    return image;
}

// Written to a temporary name beside the target, then renamed over it.
void writePng16(const fs::path& path, const std::vector<float>& rgba) {
    const fs::path temporary = path.string() + ".tmp.png";
    if (!cv::imwrite(temporary.string(), toPng16(rgba))) throw std::runtime_error("cannot write " + temporary.string());
    fs::rename(temporary, path);
}

// The built-in set installed into the user's folders, the test's camera profile beside it,
// and the print transforms of that set.
struct InstalledProfiles {
    std::shared_ptr<platform::User> user;
    mlut_registry registry;
    std::unique_ptr<CoreAssetsManager> assets;

    InstalledProfiles() {
        const auto folder = std::make_shared<platform::User>(paths::bundleIdV7(), 14)->userDataFolder();
        const Error installed = tools::installProfileSet(LUMIVANT_FILM_PROFILES_DIR, folder);
        if (!installed.ok()) throw std::runtime_error("profile set not installed: " + installed.message());
        user = std::make_shared<platform::User>(paths::bundleIdV7(), 14); // stores opened after the install
        // A warm camera: red lifted, blue lowered, a little cross-talk.
        writeCameraProfileFile(fs::path(user->cameraLutFolder()) / "test-camera.xmp", [](const Rgb3& c) {
            return Rgb3{std::min(1.0f, 0.92f * c[0] + 0.1f * c[1]), 0.05f * c[0] + 0.93f * c[1],
                        0.85f * c[2] + 0.05f * c[1]};
        });
        assets = std::make_unique<CoreAssetsManager>(user, registry);
        assets->loadPrintProfiles();
    }

    // The document's state with its profile references made this installation's.
    State resolve(const std::string& document) const {
        auto settings = tryReadEditSettingsDocument(document);
        if (!settings) throw std::runtime_error("not an edit document");
        State state = settings->state;
        const auto context = assets->profileContext();
        (void)State::setFilmProfile(state, state.film.profile.id, *context);
        (void)State::setPrintProfile(state, state.print_options.print_media.profile.id, *context);
        if (auto& camera = state.input.camera.profile; !camera.local_path.empty()) {
            camera.set_storage_dir_path(user->userDataFolder());
            camera.set_cache_dir_path(user->cameraLutCacheFolder());
            camera.is_exist = fs::exists(camera.full_path());
        }
        return state;
    }
};

struct Rendered {
    std::vector<float> rgba;
    std::uint64_t launches = 0;
};

// The per-stage path, the fused runs and the fused runs with baked cubes.
enum class Path { perStage, fused, baked };

Rendered render(const State& state, const std::vector<float>& input, Path path) {
    struct Restore {
        bool fused = processor::pointwise_runs();
        bool baked = processor::colour_cubes();
        ~Restore() {
            processor::set_pointwise_runs(fused);
            processor::set_colour_cubes(baked);
        }
    } restore;
    processor::set_pointwise_runs(path != Path::perStage);
    processor::set_colour_cubes(path == Path::baked);
    auto source = upload(input, kWidth, kHeight);
    auto destination = blankTexture(kWidth, kHeight);
    processor::Film film(gpuQueue(), state, source, destination, nullptr, true);
    const std::uint64_t before = Function::launch_count();
    film.process();
    const std::uint64_t launches = Function::launch_count() - before;
    return {download(destination), launches};
}

double largestDifference(const std::vector<float>& a, const std::vector<float>& b) {
    double largest = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) largest = std::max(largest, double(std::fabs(a[i] - b[i])));
    return largest;
}

// As the output is stored: colour channels clamped to [0, 1].
double largestOutputDifference(const std::vector<float>& a, const std::vector<float>& b) {
    double largest = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (i % 4 != 3)
            largest = std::max(largest, double(std::fabs(std::clamp(a[i], 0.0f, 1.0f) - std::clamp(b[i], 0.0f, 1.0f))));
    return largest;
}

std::vector<fs::path> caseFolders() {
    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(testDataDir() / "processor"))
        if (fs::exists(entry.path() / "edit.json")) folders.push_back(entry.path());
    std::sort(folders.begin(), folders.end());
    return folders;
}

TEST(FilmCases, EachCaseRendersItsExpectedImage) {
    const bool rewrite = std::getenv("LUMIVANT_REWRITE_FILM_CASES") != nullptr;
    const InstalledProfiles profiles;
    const std::vector<float> input = chart();
    const auto folders = caseFolders();
    ASSERT_FALSE(folders.empty()) << "no case below " << testDataDir() / "processor";
    if (rewrite) {
        const fs::path chartPath = outputDir("film-cases") / "input.png";
        writePng16(chartPath, input);
        std::cout << "input chart in " << chartPath << "\n";
    }
    for (const fs::path& folder : folders) {
        const std::string name = folder.filename().string();
        SCOPED_TRACE(name);
        const State state = profiles.resolve(readText(folder / "edit.json"));
        const Rendered perStage = render(state, input, Path::perStage);
        const Rendered fusedRun = render(state, input, Path::fused);
        const Rendered bakedRun = render(state, input, Path::baked);
        const std::vector<float>& rendered = fusedRun.rgba;
        EXPECT_LE(largestDifference(rendered, perStage.rgba), kFusedDifference) << "fused against per-stage";
        EXPECT_LE(largestOutputDifference(bakedRun.rgba, perStage.rgba), kBakedDifference)
            << "baked cubes against per-stage";
        // The default look's pointwise stages run fused: fewer launches than one per stage.
        if (name == "default-film") {
            EXPECT_LT(fusedRun.launches, perStage.launches);
        }
        const fs::path expectedPath = folder / "expected.png";
        if (rewrite) {
            writePng16(expectedPath, rendered);
            std::cout << "rewrote " << expectedPath << "\n";
            continue;
        }
        const cv::Mat expected = cv::imread(expectedPath.string(), cv::IMREAD_UNCHANGED);
        ASSERT_FALSE(expected.empty()) << "no " << expectedPath << ": write it with LUMIVANT_REWRITE_FILM_CASES=1";
        ASSERT_EQ(expected.type(), CV_16UC3);
        ASSERT_EQ(expected.cols, kWidth);
        ASSERT_EQ(expected.rows, kHeight);

        double largest = 0.0, sum = 0.0;
        int worstX = 0, worstY = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const float* p = &rendered[(static_cast<std::size_t>(y) * kWidth + x) * 4];
                const cv::Vec3w e = expected.at<cv::Vec3w>(y, x);
                for (int c = 0; c < 3; ++c) {
                    const double d = std::fabs(std::clamp(p[c], 0.0f, 1.0f) - e[2 - c] / 65535.0);
                    sum += d;
                    if (d > largest) {
                        largest = d;
                        worstX = x;
                        worstY = y;
                    }
                }
            }
        const double mean = sum / (kWidth * kHeight * 3.0);
        const bool matches = largest <= kMaxDifference && mean <= kMeanDifference;
        EXPECT_TRUE(matches) << "largest difference " << largest << " at (" << worstX << ", " << worstY << "), mean "
                             << mean;
        if (!matches) {
            const fs::path actual = outputDir("film-cases") / (name + ".png");
            writePng16(actual, rendered);
            std::cout << "rendered image in " << actual << "\n";
        }
    }
}

// The baked path's largest output difference from the per-stage path over every case, by cube
// side: the default side keeps within one 8-bit step, a finer cube is no worse than a coarser one.
TEST(FilmCases, BakedCubesWithinOneStepAtTheirSide) {
    const InstalledProfiles profiles;
    const std::vector<float> input = chart();
    struct RestoreSide {
        int side = processor::colour_cube_size();
        ~RestoreSide() { processor::set_colour_cube_size(side); }
    } restore;
    std::vector<std::pair<int, double>> errors;
    for (const int side : {33, restore.side, 129}) {
        processor::set_colour_cube_size(side);
        double largest = 0.0;
        for (const fs::path& folder : caseFolders()) {
            const State state = profiles.resolve(readText(folder / "edit.json"));
            largest = std::max(largest, largestOutputDifference(render(state, input, Path::baked).rgba,
                                                                render(state, input, Path::perStage).rgba));
        }
        errors.emplace_back(side, largest);
        std::cout << "cube side " << side << ": largest output difference " << largest * 255.0 << " 8-bit steps\n";
    }
    EXPECT_LE(errors[1].second, kBakedDifference) << "at the default side " << errors[1].first;
    EXPECT_LE(errors[2].second, errors[0].second);
}

// A render of an unchanged edit takes the kept cube; moving a slider of a stage that is not baked
// (the vignette) bakes nothing, moving one of a baked stage (white balance) bakes once.
TEST(FilmCases, CubesAreBakedOnlyForNewColourSettings) {
    const InstalledProfiles profiles;
    const std::vector<float> input = chart();
    State state = profiles.resolve(readText(testDataDir() / "processor" / "vignette-oval" / "edit.json"));
    ASSERT_TRUE(state.vignette_options.enabled);
    render(state, input, Path::baked);
    const std::uint64_t bakes = processor::colour_cube_bakes();
    render(state, input, Path::baked);
    EXPECT_EQ(processor::colour_cube_bakes(), bakes) << "unchanged edit";
    state.vignette_options.exposure.value += 0.5f;
    const Rendered vignetteMoved = render(state, input, Path::baked);
    EXPECT_EQ(processor::colour_cube_bakes(), bakes) << "vignette moved";
    state.input.wb.temperature.value += 7.0f;
    const Rendered balanceMoved = render(state, input, Path::baked);
    EXPECT_EQ(processor::colour_cube_bakes(), bakes + 1) << "white balance moved";
    EXPECT_GT(largestOutputDifference(vignetteMoved.rgba, balanceMoved.rgba), 2.0 / 255.0);
    EXPECT_LE(largestOutputDifference(balanceMoved.rgba, render(state, input, Path::perStage).rgba), kBakedDifference);
}

} // namespace
} // namespace lumivant::test
