#include "imaging/RawProcessor.h"

#include <libraw/libraw.h>
#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

namespace lumivant {
namespace {

// The transfer curve LibRaw writes for an output space: (power, toe slope) as in its gamm[].
struct Gamma {
    double power;
    double slope;
};

Gamma gammaOf(int outputColor) {
    switch (outputColor) {
    case 1: // sRGB
        return {1.0 / 2.4, 12.92};
    case 2: // Adobe RGB (1998)
    case 3: // Wide Gamut RGB
        return {256.0 / 563.0, 0.0};
    case 4: // ProPhoto RGB
        return {1.0 / 1.8, 0.0};
    default: // camera, XYZ and ACES stay linear
        return {1.0, 1.0};
    }
}

// LibRaw's exposure shift is linear and limited to 0.25 … 8 (−2 … +3 stops).
float exposureShift(const float (&gain)[3]) {
    const float lo = std::min(gain[1], gain[2]);
    const float hi = std::max(gain[1], gain[2]);
    const float stops = std::clamp(gain[0], lo, hi);
    return std::clamp(std::exp2(stops), 0.25f, 8.0f);
}

float preservedShare(const float (&preserve)[3]) {
    if (!(preserve[2] > 0.0f))
        return 0.0f;
    return std::clamp(preserve[0] / preserve[2], 0.0f, 1.0f);
}

} // namespace

// LibRaw with the per-pixel loops it runs on one thread spread over bands of rows on every core.
// Each band does to its pixels exactly what the library's loop does (the same arithmetic in the
// same order), so the samples are the library's own.
class RowParallelLibRaw : public LibRaw {
public:
    // The processed image's size as the library's memory image has it (turned by the flip).
    void outputSize(int& width, int& height) const {
        width = imgdata.sizes.width;
        height = imgdata.sizes.height;
        if (imgdata.sizes.flip & 4)
            std::swap(width, height);
    }

    // The output curve of the last dcraw_process, made as the library's copy_mem_image makes it.
    void prepareOutputCurve() {
        int(*histogram)[LIBRAW_HISTOGRAM_SIZE] = libraw_internal_data.output_data.histogram;
        if (histogram == nullptr)
            return;
        const libraw_output_params_t& out = imgdata.params;
        int perc = imgdata.sizes.width * imgdata.sizes.height * out.auto_bright_thr;
        if (libraw_internal_data.internal_output_params.fuji_width)
            perc /= 2;
        int whiteLevel = 0x2000;
        if (!((out.highlight & ~2) || out.no_auto_bright)) {
            whiteLevel = 0;
            for (int c = 0; c < imgdata.idata.colors; c++) {
                int val = 0x2000;
                for (int total = 0; --val > 32;)
                    if ((total += histogram[c][val]) > perc)
                        break;
                whiteLevel = std::max(whiteLevel, val);
            }
        }
        gamma_curve(out.gamm[0], out.gamm[1], 2, static_cast<int>((whiteLevel << 3) / out.bright));
    }

    // copy_mem_image's samples (after prepareOutputCurve), three per pixel: a one-colour image's
    // sample three times.
    void writeImage(std::uint8_t* target, std::size_t stride, bool bgr) const {
        const int flip = imgdata.sizes.flip;
        const int sourceWidth = imgdata.sizes.width;
        const int sourceHeight = imgdata.sizes.height;
        int width = 0, height = 0;
        outputSize(width, height);
        // The source pixel of output (row, col), as the library's flip_index finds it.
        const auto sourceIndex = [&](int row, int col) {
            if (flip & 4)
                std::swap(row, col);
            if (flip & 2)
                row = sourceHeight - 1 - row;
            if (flip & 1)
                col = sourceWidth - 1 - col;
            return row * sourceWidth + col;
        };
        const int first = sourceIndex(0, 0);
        const int columnStep = sourceIndex(0, 1) - first;
        const int rowStep = sourceIndex(1, 0) - sourceIndex(0, width) + width * columnStep;
        const bool sixteen = imgdata.params.output_bps == 16;
        const bool mono = imgdata.idata.colors == 1;
        // The image's channel each output sample comes from.
        int samples[3] = {0, 0, 0};
        for (int c = 0; c < 3 && !mono; ++c)
            samples[c] = bgr ? 2 - c : c;
        const ushort* curve = imgdata.color.curve;
        const ushort(*image)[4] = imgdata.image;
        cv::parallel_for_(
            cv::Range(0, height),
            [&](const cv::Range& rows) {
                for (int row = rows.start; row < rows.end; ++row) {
                    int source = first + row * rowStep;
                    std::uint8_t* line = target + static_cast<std::size_t>(row) * stride;
                    if (sixteen) {
                        auto* out = reinterpret_cast<ushort*>(line);
                        for (int col = 0; col < width; ++col, source += columnStep, out += 3)
                            for (int c = 0; c < 3; ++c)
                                out[c] = curve[image[source][samples[c]]];
                    } else {
                        std::uint8_t* out = line;
                        for (int col = 0; col < width; ++col, source += columnStep, out += 3)
                            for (int c = 0; c < 3; ++c)
                                out[c] = static_cast<std::uint8_t>(curve[image[source][samples[c]]] >> 8);
                    }
                }
            },
            kBands);
    }

protected:
    void scale_colors_loop(float scale_mul[4]) override {
        const unsigned width = imgdata.sizes.iwidth;
        const unsigned* black = imgdata.color.cblack;
        const bool blackPattern = black[4] && black[5];
        const bool blackLevel = blackPattern || black[0] || black[1] || black[2] || black[3];
        const float mul[4] = {scale_mul[0], scale_mul[1], scale_mul[2], scale_mul[3]};
        ushort(*image)[4] = imgdata.image;
        cv::parallel_for_(
            cv::Range(0, imgdata.sizes.iheight),
            [&](const cv::Range& rows) {
                for (unsigned row = rows.start; row < unsigned(rows.end); ++row) {
                    for (unsigned col = 0; col < width; ++col) {
                        ushort* pixel = image[row * width + col];
                        for (unsigned c = 0; c < 4; ++c) {
                            int val = pixel[c];
                            if (blackLevel) {
                                if (val == 0)
                                    continue; // the library leaves empty samples as they are
                                if (blackPattern)
                                    val -= black[6 + row % black[4] * black[5] + col % black[5]];
                                val -= black[c];
                            }
                            val *= mul[c];
                            pixel[c] = clip16(val);
                        }
                    }
                }
            },
            kBands);
    }

    void convert_to_rgb_loop(float out_cam[3][4]) override {
        int(*histogram)[LIBRAW_HISTOGRAM_SIZE] = libraw_internal_data.output_data.histogram;
        std::memset(histogram, 0, sizeof(int) * LIBRAW_HISTOGRAM_SIZE * 4);
        const bool rawColor = libraw_internal_data.internal_output_params.raw_color;
        const int colors = imgdata.idata.colors;
        if (!rawColor && colors != 3 && colors != 4)
            return; // the library's loop does nothing either
        const int width = imgdata.sizes.width;
        float m[3][4];
        std::memcpy(m, out_cam, sizeof m);
        ushort(*image)[4] = imgdata.image;
        std::mutex merging;
        cv::parallel_for_(
            cv::Range(0, imgdata.sizes.height),
            [&](const cv::Range& rows) {
                std::vector<int> counts(std::size_t{4} * LIBRAW_HISTOGRAM_SIZE, 0);
                for (int row = rows.start; row < rows.end; ++row) {
                    ushort* img = image[std::size_t(row) * width];
                    for (int col = 0; col < width; ++col, img += 4) {
                        if (!rawColor) {
                            float out[3];
                            if (colors == 3) {
                                out[0] = m[0][0] * img[0] + m[0][1] * img[1] + m[0][2] * img[2];
                                out[1] = m[1][0] * img[0] + m[1][1] * img[1] + m[1][2] * img[2];
                                out[2] = m[2][0] * img[0] + m[2][1] * img[1] + m[2][2] * img[2];
                            } else {
                                out[0] = m[0][0] * img[0] + m[0][1] * img[1] + m[0][2] * img[2] + m[0][3] * img[3];
                                out[1] = m[1][0] * img[0] + m[1][1] * img[1] + m[1][2] * img[2] + m[1][3] * img[3];
                                out[2] = m[2][0] * img[0] + m[2][1] * img[1] + m[2][2] * img[2] + m[2][3] * img[3];
                            }
                            for (int c = 0; c < 3; ++c)
                                img[c] = clip16(static_cast<int>(out[c]));
                        }
                        for (int c = 0; c < colors; ++c)
                            ++counts[std::size_t(c) * LIBRAW_HISTOGRAM_SIZE + (img[c] >> 3)];
                    }
                }
                const std::lock_guard lock(merging);
                for (int c = 0; c < colors; ++c)
                    for (int i = 0; i < LIBRAW_HISTOGRAM_SIZE; ++i)
                        histogram[c][i] += counts[std::size_t(c) * LIBRAW_HISTOGRAM_SIZE + i];
            },
            kBands);
    }

private:
    // Bands per loop: enough for every core to stay busy, few enough that each band's set-up
    // (a histogram of its own) costs nothing.
    static constexpr double kBands = 64;

    static ushort clip16(int value) { return static_cast<ushort>(std::clamp(value, 0, 65535)); }
};

struct RawProcessor::Impl {
    RowParallelLibRaw raw;
    bool fixedExposure = true;
    bool opened = false;
    bool unpacked = false;
    bool processed = false;
    RawProcessingParams params;
    std::vector<std::uint8_t> rgb; // the processed image in the processor's own buffer, once asked for

    void releaseImage() {
        processed = false;
        rgb.clear();
        rgb.shrink_to_fit();
    }
};

RawProcessor::RawProcessor(bool fixedExposure) : impl(std::make_unique<Impl>()) {
    impl->fixedExposure = fixedExposure;
}

RawProcessor::~RawProcessor() = default;

int RawProcessor::open(const std::string& path) {
    impl->releaseImage();
    impl->opened = impl->unpacked = false;
    const int code = impl->raw.open_file(path.c_str());
    impl->opened = code == LIBRAW_SUCCESS;
    return code;
}

int RawProcessor::unpack() {
    if (!impl->opened)
        return LIBRAW_OUT_OF_ORDER_CALL;
    const int code = impl->raw.unpack();
    impl->unpacked = code == LIBRAW_SUCCESS;
    return code;
}

bool RawProcessor::isHalfSizeSupported() const {
    // A 2×2 colour filter pattern: LibRaw's filters word is a real Bayer pattern from 1000 on
    // (1 and 2 are Leaf layouts, 9 is X-Trans; 0 is a full-colour or monochrome sensor).
    return impl->unpacked && impl->raw.imgdata.idata.filters >= 1000;
}

void RawProcessor::setParams(const RawProcessingParams& params) {
    impl->params = params;
}

int RawProcessor::process() {
    impl->releaseImage();
    if (!impl->unpacked)
        return LIBRAW_OUT_OF_ORDER_CALL;
    const RawProcessingParams& p = impl->params;
    if (p.outputBits != 8 && p.outputBits != 16)
        return kInvalidParameters;

    libraw_output_params_t& out = impl->raw.imgdata.params;
    out.half_size = p.halfSize ? 1 : 0;
    out.use_camera_wb = p.cameraWhiteBalance ? 1 : 0;
    out.use_auto_wb = p.autoWhiteBalance ? 1 : 0;
    out.output_color = std::clamp(p.option1, 0, 6);
    out.highlight = std::clamp(p.option2, 0, 9);
    out.output_bps = p.outputBits;
    const Gamma gamma = gammaOf(out.output_color);
    out.gamm[0] = gamma.power;
    out.gamm[1] = gamma.slope;
    out.no_auto_bright = impl->fixedExposure ? 1 : 0;
    out.exp_correc = p.gain[0] != 0.0f ? 1 : 0;
    out.exp_shift = exposureShift(p.gain);
    out.exp_preser = preservedShare(p.gainPreserveHighlights);

    const int code = impl->raw.dcraw_process();
    if (code != LIBRAW_SUCCESS)
        return code;
    // Red, green and blue, or one colour spread over the three; four-colour output is not offered.
    const int colors = impl->raw.imgdata.idata.colors;
    if (colors != 1 && colors != 3)
        return LIBRAW_UNSPECIFIED_ERROR;
    impl->raw.prepareOutputCurve();
    impl->processed = true;
    return LIBRAW_SUCCESS;
}

const std::uint8_t* RawProcessor::getProcessedImage(int& width, int& height, int& channels) {
    if (!processedImageSize(width, height))
        return nullptr;
    channels = 3;
    const std::size_t stride = std::size_t(width) * 3 * (impl->params.outputBits / 8);
    if (impl->rgb.empty()) {
        impl->rgb.resize(stride * height);
        impl->raw.writeImage(impl->rgb.data(), stride, false);
    }
    return impl->rgb.data();
}

bool RawProcessor::processedImageSize(int& width, int& height) const {
    if (!impl->processed)
        return false;
    impl->raw.outputSize(width, height);
    return true;
}

bool RawProcessor::writeProcessedImage(std::uint8_t* target, std::size_t stride, bool bgr) {
    if (!impl->processed)
        return false;
    impl->raw.writeImage(target, stride, bgr);
    return true;
}

std::string RawProcessor::getErrorString(int code) {
    if (code == kInvalidParameters)
        return "Invalid processing parameters";
    return libraw_strerror(code);
}

} // namespace lumivant
