#include "imaging/RawProcessor.h"

#include "imaging/RowParallelLibRaw.h"

#include <algorithm>
#include <cmath>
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
    RowParallelLibRaw raw;
    bool fixedExposure = true;
    bool opened = false;
    bool unpacked = false;
    bool processed = false;
    RawProcessingParams params;
    std::vector<std::uint8_t> rgb; // the processed image in the processor's own buffer, once asked for
    std::string damage;            // what the last unpack found wrong with the sensor data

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
    const int code = impl->raw.openFile(path.c_str());
    impl->opened = code == LIBRAW_SUCCESS;
    return code;
}

bool RawProcessor::openedSize(int& width, int& height) const {
    if (!impl->opened)
        return false;
    width = impl->raw.imgdata.sizes.width;
    height = impl->raw.imgdata.sizes.height;
    return true;
}

bool RawProcessor::openedLayout(RawLayout& layout) const {
    if (!impl->opened)
        return false;
    const libraw_image_sizes_t& s = impl->raw.imgdata.sizes;
    const libraw_iparams_t& i = impl->raw.imgdata.idata;
    // As unpack allocates: the sensor's sides at least the image's beyond its margins.
    layout.sensorWidth = std::max<unsigned>(s.raw_width, unsigned(s.width) + s.left_margin);
    layout.sensorHeight = std::max<unsigned>(s.raw_height, unsigned(s.height) + s.top_margin);
    layout.width = s.width;
    layout.height = s.height;
    layout.oneSampleASite = i.filters != 0 || i.colors == 1;
    layout.halves = i.filters >= 1000; // as isHalfSizeSupported
    return true;
}

int RawProcessor::unpack() {
    if (!impl->opened)
        return LIBRAW_OUT_OF_ORDER_CALL;
    int code = impl->raw.unpackRaw();
    // A damaged stream is refused, never decoded to whatever the decoder made of it; a decoder that
    // gave up on the data (a JPEG or deflate stream that is none) says so the same way.
    impl->damage = impl->raw.dataDamage();
    if (code == LIBRAW_DATA_ERROR || code == LIBRAW_IO_ERROR) {
        if (impl->damage.empty())
            impl->damage = libraw_strerror(code);
        code = kDamagedData;
    }
    if (code == LIBRAW_SUCCESS && !impl->damage.empty())
        code = kDamagedData;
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

    const int code = impl->raw.processRaw();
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

bool RawProcessor::writeProcessedImage(std::uint8_t* target, std::size_t stride, bool bgr, int repeat) {
    if (!impl->processed)
        return false;
    impl->raw.writeImage(target, stride, bgr, repeat);
    return true;
}

void RawProcessor::releaseProcessedImage() {
    impl->releaseImage();
    impl->raw.free_image();
}

void RawProcessor::close() {
    impl->releaseImage();
    impl->raw.recycle();
    impl->opened = impl->unpacked = false;
}

bool RawProcessor::isUnpacked() const {
    return impl->unpacked;
}

std::string RawProcessor::getErrorString(int code) {
    if (code == kInvalidParameters)
        return "Invalid processing parameters";
    if (code == kDamagedData)
        return "Damaged raw data";
    return libraw_strerror(code);
}

std::string RawProcessor::errorString(int code) const {
    if (code == kDamagedData && !impl->damage.empty())
        return "Damaged raw data: " + impl->damage;
    return getErrorString(code);
}

} // namespace lumivant
