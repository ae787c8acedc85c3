#include "imaging/ImageConversions.h"

#include "app/Log.h"
#include "app/ParallelLoop.h"
#include "imaging/DisplayScreens.h"
#include "imaging/RasterRead.h"

#include <QImage>
#include <QtGlobal>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <array>
#include <cstdint>

namespace lumivant {

namespace {
constexpr double k16To8 = 1.0 / 257.0;
constexpr double k8ToFloat = 1.0 / 255.0;
constexpr double k16ToFloat = 1.0 / 65535.0;

QImage wrap(const cv::Mat& mat, QImage::Format format) {
    return QImage(mat.data, mat.cols, mat.rows, static_cast<qsizetype>(mat.step), format);
}

// The 8-bit level of every 16-bit sample, made by the depth conversion itself: the picture's
// levels are the ones convertTo gives.
const std::array<std::uint8_t, 65536>& levels16To8() {
    static const std::array<std::uint8_t, 65536> table = [] {
        std::array<std::uint8_t, 65536> levels{};
        cv::Mat samples(1, 65536, CV_16U);
        for (int i = 0; i < 65536; ++i) samples.at<std::uint16_t>(i) = static_cast<std::uint16_t>(i);
        cv::Mat eight(1, 65536, CV_8U, levels.data());
        samples.convertTo(eight, CV_8U, k16To8);
        return levels;
    }();
    return table;
}

// BGR rows as a new RGB888 picture in one pass over the rows, on every core: no 8-bit copy of a
// 16-bit image and no second pass for the channel swap (a whole 24 MP frame is shown this way).
template <class Sample, class Level> QImage rgbPicture(const cv::Mat& bgr, Level level) {
    QImage image(bgr.cols, bgr.rows, QImage::Format_RGB888);
    if (image.isNull()) return image;
    uchar* bits = image.bits(); // taken once: a scan line asked for on a job thread would detach
    const qsizetype bytesPerLine = image.bytesPerLine();
    parallel_for(0, bgr.rows, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            const Sample* in = bgr.ptr<Sample>(y);
            uchar* out = bits + static_cast<qsizetype>(y) * bytesPerLine;
            for (int x = 0; x < bgr.cols; ++x, in += 3, out += 3) {
                out[0] = level(in[2]);
                out[1] = level(in[1]);
                out[2] = level(in[0]);
            }
        }
    });
    return image;
}

} // namespace

cv::Mat rawDataToMat(const std::uint8_t* data, int width, int height, int channels, int bitsPerSample) {
    int depth = 0;
    if (bitsPerSample == 8) {
        depth = CV_8U;
    } else if (bitsPerSample == 16) {
        depth = CV_16U;
    } else {
        log(levels::error, "[Image Proc]", "rawDataToMat: Unsupported bit depth:", bitsPerSample);
        return {};
    }
    // The decoder's buffer is only read: the channel swap writes a new matrix, which is
    // then the one copy the result owns.
    const cv::Mat wrapped(height, width, CV_MAKETYPE(depth, channels), const_cast<std::uint8_t*>(data));
    cv::Mat bgr;
    cv::cvtColor(wrapped, bgr, cv::COLOR_RGB2BGR);
    return bgr;
}

QImage matToQImage(const cv::Mat& mat) {
    QImage image;
    switch (mat.type()) {
    case CV_8UC1:
        image = wrap(mat, QImage::Format_Grayscale8);
        break;
    case CV_8UC3:
        image = rgbPicture<std::uint8_t>(mat, [](std::uint8_t sample) { return sample; });
        break;
    case CV_16UC3: {
        const std::array<std::uint8_t, 65536>& levels = levels16To8();
        image = rgbPicture<std::uint16_t>(mat, [&levels](std::uint16_t sample) { return levels[sample]; });
        break;
    }
    case CV_8UC4:
        image = wrap(mat, QImage::Format_ARGB32);
        break;
    case CV_32FC4: {
        cv::Mat rgba8;
        mat.convertTo(rgba8, CV_8U, 255.0);
        cv::Mat rgb8;
        cv::cvtColor(rgba8, rgb8, cv::COLOR_BGRA2BGR); // drops alpha, keeps R, G, B order
        image = wrap(rgb8, QImage::Format_RGB888).copy();
        break;
    }
    default:
        log(levels::warning, "[Image Proc]", "Unsupported cv::Mat format for conversion to QImage.");
        return {};
    }
    // Qt's screens belong to the GUI thread; job threads take the ratio it saw last.
    image.setDevicePixelRatio(mainWindowDevicePixelRatio());
    return image;
}

namespace {
// BGR samples to RGBA floats in one pass over the rows: the same values as a depth conversion
// followed by a channel conversion, without a second pass over the 16-byte pixels.
template <class Sample>
cv::Mat bgrToFloatRGBA(const cv::Mat& bgr, float scale) {
    cv::Mat rgba(bgr.size(), CV_32FC4);
    parallel_for(0, bgr.rows, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            const Sample* in = bgr.ptr<Sample>(y);
            float* out = rgba.ptr<float>(y);
            for (int x = 0; x < bgr.cols; ++x, in += 3, out += 4) {
                out[0] = static_cast<float>(in[2]) * scale;
                out[1] = static_cast<float>(in[1]) * scale;
                out[2] = static_cast<float>(in[0]) * scale;
                out[3] = 1.0f;
            }
        }
    });
    return rgba;
}
} // namespace

cv::Mat toFloatRGBA(const cv::Mat& bgr) {
    if (bgr.type() == CV_8UC3) {
        return bgrToFloatRGBA<std::uint8_t>(bgr, static_cast<float>(k8ToFloat));
    }
    if (bgr.type() == CV_16UC3) {
        return bgrToFloatRGBA<std::uint16_t>(bgr, static_cast<float>(k16ToFloat));
    }
    cv::Mat rgba;
    bgr.convertTo(rgba, CV_32F, bgr.depth() == CV_16U ? k16ToFloat : k8ToFloat);
    cv::cvtColor(rgba, rgba, cv::COLOR_BGR2RGBA);
    return rgba;
}

cv::Mat toBGR8(const cv::Mat& rgba) {
    if (rgba.type() != CV_32FC4) {
        cv::Mat bgr;
        rgba.convertTo(bgr, CV_8U, 255.0);
        cv::cvtColor(bgr, bgr, cv::COLOR_RGBA2BGR);
        return bgr;
    }
    // One pass over the rows, rounded as the depth conversion rounds (to nearest, ties to even,
    // saturated): a depth and a channel conversion cost two passes and a second image.
    cv::Mat bgr(rgba.size(), CV_8UC3);
    parallel_for(0, rgba.rows, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            const float* in = rgba.ptr<float>(y);
            std::uint8_t* out = bgr.ptr<std::uint8_t>(y);
            for (int x = 0; x < rgba.cols; ++x, in += 4, out += 3) {
                out[0] = cv::saturate_cast<std::uint8_t>(in[2] * 255.0f);
                out[1] = cv::saturate_cast<std::uint8_t>(in[1] * 255.0f);
                out[2] = cv::saturate_cast<std::uint8_t>(in[0] * 255.0f);
            }
        }
    });
    return bgr;
}

cv::Mat loadImage8BGR(const std::string& path, bool reduced) {
    auto read = readRasterImage(path, reduced, false);
    return read ? std::move(read->bgr) : cv::Mat();
}

cv::Mat loadImage16(const std::string& path) {
    auto read = readRasterImage(path, false, true);
    return read ? std::move(read->bgr) : cv::Mat();
}

cv::Mat loadImageRGBAFloat(const std::string& path, bool reduced) {
    cv::Mat image = loadImage8BGR(path, reduced);
    if (!image.empty()) {
        cv::cvtColor(image, image, cv::COLOR_BGR2BGRA);
        image.convertTo(image, CV_32F, k8ToFloat);
        cv::cvtColor(image, image, cv::COLOR_BGRA2RGBA);
    }
    return image;
}

} // namespace lumivant
