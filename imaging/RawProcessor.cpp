#include "imaging/RawProcessor.h"

#include <libraw/libraw.h>

#include <algorithm>
#include <cmath>
#include <cstring>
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

struct RawProcessor::Impl {
    LibRaw raw;
    bool fixedExposure = true;
    bool opened = false;
    bool unpacked = false;
    RawProcessingParams params;
    libraw_processed_image_t* image = nullptr;
    std::vector<std::uint8_t> expanded; // a monochrome image spread over red, green and blue

    void releaseImage() {
        if (image != nullptr)
            LibRaw::dcraw_clear_mem(image);
        image = nullptr;
        expanded.clear();
    }

    // Monochrome sensors give one sample per pixel; callers are promised red, green and blue.
    void expandMonochrome() {
        const std::size_t sampleBytes = image->bits / 8;
        const std::size_t pixels = std::size_t{image->width} * image->height;
        expanded.resize(pixels * 3 * sampleBytes);
        for (std::size_t i = 0; i < pixels; ++i) {
            for (int c = 0; c < 3; ++c)
                std::memcpy(&expanded[(i * 3 + c) * sampleBytes], &image->data[i * sampleBytes], sampleBytes);
        }
    }
};

RawProcessor::RawProcessor(bool fixedExposure) : impl(std::make_unique<Impl>()) {
    impl->fixedExposure = fixedExposure;
}

RawProcessor::~RawProcessor() {
    impl->releaseImage();
}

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

    int code = impl->raw.dcraw_process();
    if (code != LIBRAW_SUCCESS)
        return code;
    impl->image = impl->raw.dcraw_make_mem_image(&code);
    if (impl->image == nullptr)
        return code != LIBRAW_SUCCESS ? code : LIBRAW_UNSPECIFIED_ERROR;
    const libraw_processed_image_t& image = *impl->image;
    if (image.type != LIBRAW_IMAGE_BITMAP || (image.colors != 1 && image.colors != 3) ||
        image.bits != static_cast<unsigned>(p.outputBits)) {
        impl->releaseImage();
        return LIBRAW_UNSPECIFIED_ERROR;
    }
    if (image.colors == 1)
        impl->expandMonochrome();
    return LIBRAW_SUCCESS;
}

const std::uint8_t* RawProcessor::getProcessedImage(int& width, int& height, int& channels) {
    const libraw_processed_image_t* image = impl->image;
    if (image == nullptr)
        return nullptr;
    width = image->width;
    height = image->height;
    if (!impl->expanded.empty()) {
        channels = 3;
        return impl->expanded.data();
    }
    channels = image->colors;
    return image->data;
}

std::string RawProcessor::getErrorString(int code) {
    if (code == kInvalidParameters)
        return "Invalid processing parameters";
    return libraw_strerror(code);
}

} // namespace lumivant
