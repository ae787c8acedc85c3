/*
 * Synthesises two test images on first request and hands out their paths. Each accessor holds a
 * function-local static whose constructor runs a writer callback, so the first call pays for
 * generating the file and later calls return the stored string. Calling an accessor before a timed
 * loop keeps that cost out of the measurement.
 */
#include "BenchImageFiles.h"

#include "DngWriter.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <filesystem>
#include <functional>
#include <unistd.h>

namespace lumivant::bench {

namespace {

// A file in the temp folder, named per process, removed at process exit.
class TemporaryFile {
public:
    TemporaryFile(const std::string& suffix, const std::function<void(const std::string&)>& write)
        : file_(std::filesystem::temp_directory_path() /
                ("lumivant-bench-24mp-" + std::to_string(::getpid()) + suffix)) {
        // Runs after file_ is initialised, so the callback gets the final path, suffix included;
        // OpenCV picks the encoder from that extension.
        write(file_.string());
    }
    ~TemporaryFile() {
        // The error_code overload reports a failed removal without throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove(file_, ignored);
    }
    // A copy's destructor would delete the file while the other object still names it.
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    std::string path() const { return file_.string(); }

private:
    std::filesystem::path file_;
};

} // namespace

const std::string& jpeg24Mp() {
    static const TemporaryFile file(".jpg", [](const std::string& path) {
        cv::Mat image(kFileHeight, kFileWidth, CV_8UC3);
        for (int y = 0; y < kFileHeight; ++y) {
            auto* row = image.ptr<cv::Vec3b>(y);
            for (int x = 0; x < kFileWidth; ++x) {
                row[x] = cv::Vec3b(static_cast<uchar>(x * 255 / kFileWidth), static_cast<uchar>(y * 255 / kFileHeight),
                                   static_cast<uchar>((x + y) & 0xFF));
            }
        }
        cv::Mat noise(image.size(), CV_8UC3);
        // Unsigned storage saturates negative draws to 0, so the noise only brightens; the sum
        // below clamps at 255.
        cv::randn(noise, 0, 12);
        image += noise;
        cv::imwrite(path, image, {cv::IMWRITE_JPEG_QUALITY, 92});
    });
    static const std::string path = file.path();
    return path;
}

const std::string& dng24Mp() {
    static const TemporaryFile file(".dng", [](const std::string& path) {
        fixtures::writeBayerDng(path, {.width = kFileWidth, .height = kFileHeight});
    });
    static const std::string path = file.path();
    return path;
}

} // namespace lumivant::bench
