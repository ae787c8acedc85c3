// A folder of hostile files opened one after another in the document renderer as the editor opens
// them, on the real device with a film look: sizes claimed far beyond the memory, files cut short
// anywhere, empty files, bytes damaged inside, one format's bytes under another's name, noise.
// Every file ends in a picture or a refusal the user is told, the process lives, and its peak
// memory stays within the image budget the process was given. A process of its own: the peak is
// the process's.
#include "imaging/DecodeBudget.h"
#include "imaging/FileKinds.h"
#include "imaging/ImageRoadMemory.h"
#include "session/Renderer.h"
#include "state/EditSettings.h"

#include "DngWriter.h"
#include "imaging/ImagingFixtures.h"
#include "RasterSceneWriter.h"
#include "StartedSessionProcess.h"
#include "support/TestEnvironment.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace lumivant;
namespace fs = std::filesystem;

namespace {

const auto* const startedProcess =
    ::testing::AddGlobalTestEnvironment(new test::StartedSessionProcess("lumivant-hostile-files-test"));

constexpr std::uint64_t kBudget = 1'500'000'000; // what the process may still be given for images

void writeBytes(const fs::path& path, const char* data, std::size_t size) {
    std::ofstream file(path, std::ios::binary);
    file.write(data, static_cast<std::streamsize>(size));
}

// The kilobytes of a /proc/self/status line ("VmHWM:", "VmRSS:").
std::uint64_t statusKb(const std::string& name) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(name, 0) == 0) return std::stoull(line.substr(name.size()));
    }
    return 0;
}

// The real files the damaged ones are made of, one of each kind the editor opens.
std::vector<fs::path> writeOriginals(const fs::path& dir) {
    std::vector<fs::path> files = {dir / "original.jpg", dir / "original.png", dir / "original.tif",
                                   dir / "original16.tif", dir / "original.dng"};
    cv::Mat picture(240, 320, CV_8UC3);
    cv::randu(picture, 0, 255);
    EXPECT_TRUE(cv::imwrite(files[0].string(), picture));
    EXPECT_TRUE(cv::imwrite(files[1].string(), picture));
    EXPECT_TRUE(fixtures::writeSceneImage(files[2].string(), 320, 240, 8));
    EXPECT_TRUE(fixtures::writeSceneImage(files[3].string(), 320, 240, 16));
    fixtures::BayerDngSpec sensor;
    sensor.width = 336;
    sensor.height = 224;
    EXPECT_TRUE(fixtures::writeBayerDng(files[4].string(), sensor));
    return files;
}

// About two hundred hostile files in `dir`.
std::vector<fs::path> writeHostileFiles(const fs::path& dir) {
    std::vector<fs::path> files;
    const auto add = [&](const std::string& name) { return files.emplace_back(dir / name); };
    // Headers claiming sizes the memory cannot hold, or shapes no image has.
    const std::pair<std::uint32_t, std::uint32_t> claims[] = {{65535, 65535}, {65535, 1},    {1, 65535},
                                                              {20000, 20000}, {12000, 12000}, {8000, 8000},
                                                              {40000, 30000}, {3, 60000},    {0, 0},
                                                              {0, 480},       {640, 0},      {1, 1}};
    for (const auto& [width, height] : claims) {
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        test::writeJpegClaiming(add("claims-" + size + ".jpg"), static_cast<std::uint16_t>(width),
                                static_cast<std::uint16_t>(height));
        test::writePngClaiming(add("claims-" + size + ".png"), width, height);
        if (width > 0 && height > 0) test::writeTiffClaiming(add("claims-" + size + ".tif"), width, height); // libtiff writes none
    }
    for (const char* extension : {".jpg", ".jpeg", ".png", ".tif", ".tiff", ".dng", ".cr2", ".nef", ".arw", ".raw",
                                  ".JPG", ".DNG"}) {
        writeBytes(add(std::string("empty") + extension), "", 0);
    }
    const std::vector<fs::path> originals = writeOriginals(dir);
    std::mt19937 random(88);
    for (const fs::path& original : originals) {
        const std::vector<char> bytes = test::bytesOf(original);
        const std::string stem = original.stem().string(), extension = original.extension().string();
        // Cut short anywhere: in the signature, the header, the pixels, just before the end.
        const std::size_t size = bytes.size();
        for (const std::size_t kept : {std::size_t{1}, std::size_t{8}, std::size_t{16}, std::size_t{64},
                                       std::size_t{512}, size / 10, size / 4, size / 2, size * 3 / 4,
                                       size * 99 / 100, size - 1}) {
            writeBytes(add("cut-" + std::to_string(kept) + "-" + stem + extension), bytes.data(), kept);
        }
        // Sixteen bytes of noise inside, from the header on.
        for (int at = 0; at < 10; ++at) {
            std::vector<char> damaged = bytes;
            const std::size_t offset = 8 + (size - 24) * static_cast<std::size_t>(at * at) / 81;
            for (std::size_t i = 0; i < 16; ++i) damaged[offset + i] = static_cast<char>(random());
            writeBytes(add("damaged-" + std::to_string(at) + "-" + stem + extension), damaged.data(), damaged.size());
        }
        // Under the name of every other kind.
        for (const char* other : {".jpg", ".png", ".tif", ".dng"}) {
            if (extension == other) continue;
            writeBytes(add("named-" + stem + other), bytes.data(), size);
        }
    }
    for (const char* extension : {".jpg", ".png", ".tif", ".dng", ".nef", ".cr2"}) {
        for (const std::size_t size : {3, 10, 1000, 100000, 1000000}) {
            std::vector<char> noise(size);
            for (char& c : noise) c = static_cast<char>(random());
            writeBytes(add("noise-" + std::to_string(size) + extension), noise.data(), noise.size());
        }
    }
    return files;
}

TEST(HostileFiles, EachGivesAPictureOrARefusalWithinTheMemoryBudget) {
    const fs::path dir = test::makeTempDir("lumivant-hostile-files");
    const std::vector<fs::path> files = writeHostileFiles(dir);
    ASSERT_GE(files.size(), 190u);

    ImageMemoryBudget& budget = ImageMemoryBudget::process();
    budget.setFigures([] { return std::min(memoryTheProcessCanHave(), kBudget); }, &residentBytes, 0);
    struct Restore {
        ~Restore() {
            ImageMemoryBudget::process().setFigures(&memoryTheProcessCanHave, &residentBytes, kProcessPeakWithoutImages);
        }
    } restore;
    // The peak from here on: the kernel's high-water mark set back to what is resident now.
    std::ofstream("/proc/self/clear_refs") << "5";
    const std::uint64_t residentBefore = statusKb("VmRSS:") * 1024;

    State look = State::defaults();
    look.film.enabled = true;
    EditSettings edit;
    edit.state = look;
    int pictures = 0, refusals = 0;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        const std::string path = file.string();
        const auto renderer = Renderer::Make(
            path, imageFileKind(path) == kRawFileKind ? decoder_mode::raw : decoder_mode::raster);
        renderer->setEditSettings(edit);
        ASSERT_TRUE(renderer->waitUntilIdle(std::chrono::steady_clock::now() + std::chrono::seconds(120)));
        if (const cv::Size size = renderer->preparedSize(); !size.empty()) {
            Viewport view;
            view.imageSize = {size.width, size.height};
            view.pixelRect = {0, 0, size.width, size.height};
            view.normalizedRect = {0.0f, 0.0f, 1.0f, 1.0f};
            view.displaySize = {160, 120};
            view.scale = 1.0f;
            renderer->setViewport(view);
            ASSERT_TRUE(renderer->waitUntilIdle(std::chrono::steady_clock::now() + std::chrono::seconds(120)));
        }
        const bool picture = !renderer->sourceImage().empty();
        const std::string refusal = renderer->takeLoadFailure();
        EXPECT_TRUE(picture != !refusal.empty()) << "a picture or a refusal, one of them: " << refusal;
        pictures += picture ? 1 : 0;
        refusals += refusal.empty() ? 0 : 1;
    }
    const std::uint64_t peak = statusKb("VmHWM:") * 1024;
    EXPECT_LE(peak, residentBefore + kBudget) << "peak " << peak / 1'000'000 << " MB";
    EXPECT_GT(pictures, 0);
    EXPECT_GT(refusals, 0);
    std::cout << files.size() << " files: " << pictures << " pictures, " << refusals << " refusals; peak "
              << peak / 1'000'000 << " MB, " << residentBefore / 1'000'000 << " MB before" << std::endl;
}

} // namespace
