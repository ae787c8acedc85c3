// Images of extreme shape through the real renderer on the device and through the browser cell's
// load: a long thin panorama, a one-pixel line, a few pixels and an ordinary photo. Each gives its
// pictures at its own proportions, never allocates much more than its own float copy, and leaves
// the device usable for the next one.
#include "app/AppStatus.h"
#include "session/Renderer.h"
#include "state/EditSettings.h"
#include "ui/widgets/ThumbnailLoad.h"

#include "support/LargestMatAllocation.h"
#include "support/TestEnvironment.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

using namespace lumivant;
namespace fs = std::filesystem;

namespace {

// A picture whose colour follows the position, so that a part shown in the wrong place or a
// black result shows.
cv::Mat ramps(cv::Size size) {
    cv::Mat image(size, CV_8UC3);
    for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) {
            image.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uchar>(60 + 120 * x / size.width),
                                                  static_cast<uchar>(60 + 120 * y / size.height), 140);
        }
    }
    return image;
}

cv::Size fitted(cv::Size image, cv::Size box) {
    const double scale = std::min(static_cast<double>(box.width) / image.width,
                                  static_cast<double>(box.height) / image.height);
    return {std::max(1, static_cast<int>(std::lround(image.width * scale))),
            std::max(1, static_cast<int>(std::lround(image.height * scale)))};
}

Viewport wholeImage(cv::Size image, cv::Size display) {
    Viewport v;
    v.imageSize = {image.width, image.height};
    v.pixelRect = {0, 0, image.width, image.height};
    v.normalizedRect = {0.0f, 0.0f, 1.0f, 1.0f};
    v.displaySize = {display.width, display.height};
    v.scale = static_cast<float>(display.width) / image.width;
    return v;
}

void waitForIdle(const Renderer& renderer) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(500);
    while (!renderer.isIdle()) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the renderer never became idle";
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// The mean of a picture's pixels: black when the film run failed.
double meanLevel(const QImage& picture) {
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    double sum = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const uchar* line = rgb.constScanLine(y);
        for (int i = 0; i < rgb.width() * 3; ++i) sum += line[i];
    }
    return sum / (3.0 * rgb.width() * rgb.height());
}

} // namespace

TEST(RendererShapes, EveryShapeWithinThePixelLimitShowsItsPicturesAndStopsCleanly) {
    const fs::path dir = test::makeTempDir("lumivant-renderer-shapes");
    const cv::Size display(800, 600), cell(200, 150);
    for (const cv::Size shape : {cv::Size(16385, 16), cv::Size(16, 16385), cv::Size(1, 10000), cv::Size(10000, 1),
                                 cv::Size(3, 3), cv::Size(1, 1), cv::Size(6000, 4000)}) {
        SCOPED_TRACE(testing::Message() << shape.width << " x " << shape.height);
        const std::string path =
            (dir / (std::to_string(shape.width) + "x" + std::to_string(shape.height) + ".tif")).string();
        ASSERT_TRUE(cv::imwrite(path, ramps(shape)));
        // The film copy of the frame (float RGBA) is the largest image it needs; the scaled-up
        // whole of a 16385 x 16 frame was 3 GB.
        const std::size_t bound = static_cast<std::size_t>(shape.area()) * 16 + (64u << 20);

        test::LargestMatAllocation watch;
        {
            EditSettings edit;
            edit.state.film.enabled = true;
            const std::shared_ptr<Renderer> renderer = Renderer::Make(path, decoder_mode::raster);
            renderer->setEditSettings(edit);
            renderer->setViewport(wholeImage(shape, fitted(shape, display)));
            waitForIdle(*renderer);

            EXPECT_EQ(renderer->preparedSize(), shape);
            EXPECT_EQ(renderer->thumbnailImage().size(), cv::Size(1000, 1000));
            const QImage viewport = renderer->viewportProcessedImage();
            EXPECT_EQ(cv::Size(viewport.width(), viewport.height()), fitted(shape, display));
            const QImage full = renderer->fullProcessedImage();
            ASSERT_FALSE(full.isNull());
            EXPECT_EQ(cv::Size(full.width(), full.height()), shape);
            EXPECT_GT(meanLevel(full), 40.0) << "the whole frame was not filmed";
            EXPECT_TRUE(AppStatus::instance().canProcess()) << "a GPU failure was reported";

            renderer->stop();
            waitForIdle(*renderer);
        } // destroyed: waits for no job

        // The browser cell: a fitted and a covered picture of the file.
        for (const bool cover : {false, true}) {
            ThumbnailLoadJob job;
            job.path = path;
            job.width = cell.width;
            job.height = cell.height;
            job.cover = cover;
            const PreviewImage loaded = runThumbnailLoad(job);
            EXPECT_FALSE(loaded.loadFailed) << "cover " << cover;
            EXPECT_EQ(loaded.image.size(), cover ? cell : fitted(shape, cell)) << "cover " << cover;
            EXPECT_EQ(cv::Size(loaded.width, loaded.height), shape) << "cover " << cover;
        }
        EXPECT_LE(watch.bytes(), bound);
    }
}
