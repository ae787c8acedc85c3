#include "imaging/RowParallelLibRaw.h"

#include "imaging/AhdDemosaic.h"
#include "imaging/Avx2Clones.h"

#include "app/LargeMemory.h"
#include "app/ParallelLoop.h"

#include "app/EnvironmentSwitch.h"
#include "app/Log.h"

#include <fmt/format.h>

#include <malloc.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace lumivant {
namespace {

ushort clip16(int value) {
    return static_cast<ushort>(std::clamp(value, 0, 65535));
}

// Zeros over the cores: a sensor buffer is tens of megabytes.
void clearBuffer(void* buffer, std::size_t bytes) {
    constexpr std::size_t kPart = std::size_t{1} << 22;
    const int parts = static_cast<int>((bytes + kPart - 1) / kPart);
    parallel_for(0, parts, [&](int first, int end) {
        for (int part = first; part < end; ++part) {
            const std::size_t at = std::size_t(part) * kPart;
            std::memset(static_cast<char*>(buffer) + at, 0, std::min(kPart, bytes - at));
        }
    });
}

// The library's colour scaling of one row of four samples a pixel: the black level taken off, the
// colour's factor applied (in float, cut toward zero as its int *= float does), limited to 16 bits.
// The library skips empty samples; taking a level off zero and limiting gives zero all the same,
// so there is no branch and the loop runs on vectors, the AVX2 clone's where the processor has them
// (not FMA's, which would round the products otherwise than the library).
[[LUMIVANT_AVX2_CLONES]] void scaleSamples(ushort (*pixels)[4], const int* black,
                                                            const float (&mul)[4], unsigned width) {
    ushort* sample = pixels[0];
    for (unsigned i = 0; i < width * 4; ++i) {
        const int val = sample[i];
        const int scaled = static_cast<int>(static_cast<float>(val - black[i]) * mul[i & 3]);
        sample[i] = static_cast<ushort>(std::min(std::max(scaled, 0), 65535));
    }
}

// The library's colour matrix over one row of a three-colour image, each output limited to 16
// bits; the fourth sample stays. Without a branch, so it too runs on vectors.
[[LUMIVANT_AVX2_CLONES]] void convertPixels(ushort (*pixels)[4], const float (&m)[3][4],
                                                             int width) {
    for (int col = 0; col < width; ++col) {
        ushort* img = pixels[col];
        const float r = img[0], g = img[1], b = img[2];
        const float out[3] = {m[0][0] * r + m[0][1] * g + m[0][2] * b, m[1][0] * r + m[1][1] * g + m[1][2] * b,
                              m[2][0] * r + m[2][1] * g + m[2][2] * b};
        for (int c = 0; c < 3; ++c)
            img[c] = static_cast<ushort>(std::min(std::max(static_cast<int>(out[c]), 0), 65535));
    }
}

// body(first, end) over `bandCount` bands of rows [first, end), on every core.
template <class Body>
void forBands(int first, int end, Body&& body, double bandCount) {
    parallel_for(first, end, body, static_cast<int>(bandCount));
}

} // namespace

// The library's stream of the kind open_file picks, telling the processor of each seek.
class RowParallelLibRaw::Input {
public:
    template <class Stream>
    class Watched final : public Stream {
    public:
        Watched(const char* path, RowParallelLibRaw& owner) : Stream(path), owner(owner) {}

        int seek(INT64 offset, int whence) override {
            owner.adviseUnpackBuffers();
            return Stream::seek(offset, whence);
        }

    private:
        RowParallelLibRaw& owner;
    };
};

RowParallelLibRaw::RowParallelLibRaw() {
    set_dataerror_handler(&RowParallelLibRaw::onDataError, this);
    static std::once_flag told;
    std::call_once(told, [] {
        log(levels::info, "[Raw]",
            rowParallel() ? fmt::format("LibRaw {}: its loops on {} cores through its hooks", LibRaw::version(),
                                        parallel_loop_threads())
                          : fmt::format("LibRaw {}: its own loops (LUMIVANT_RAW_HOOKS=off)", LibRaw::version()));
    });
}

bool RowParallelLibRaw::rowParallel() {
    static const bool on = switched_on_in_environment("LUMIVANT_RAW_HOOKS");
    return on;
}

void RowParallelLibRaw::onDataError(void* self, const char* /*file*/, const int offset) {
    auto* raw = static_cast<RowParallelLibRaw*>(self);
    if (raw->dataErrors++ == 0)
        raw->firstDataError = offset;
}

std::string RowParallelLibRaw::dataDamage() const {
    if (dataErrors == 0) {
        // What the library could not decode for want of a codec leaves the image unwritten.
        const unsigned undecoded = LIBRAW_WARN_NO_JPEGLIB | LIBRAW_WARN_NO_JASPER | LIBRAW_WARN_RAWSPEED_PROBLEM;
        if ((imgdata.process_warnings & undecoded) != 0) {
            return fmt::format("the raw data could not be decoded (LibRaw warnings {:#x})", imgdata.process_warnings);
        }
        // A decoder that finds no data of the kind the file names (a compression tag that lies)
        // may stop without a word, leaving the cleared buffer: a black picture.
        return sensorDataWritten() ? std::string()
                                   : fmt::format("no sensor data could be decoded (the file says its compression is "
                                                 "{}; the data may not be)",
                                                 libraw_internal_data.unpacker_data.tiff_compress);
    }
    return firstDataError < 0 ? "the raw data ends early"
                              : fmt::format("the raw data is damaged (first at byte {}, {} places)", firstDataError,
                                            dataErrors);
}

bool RowParallelLibRaw::sensorDataWritten() const {
    const libraw_image_sizes_t& s = imgdata.sizes;
    const auto anyNonZero = [](const void* data, std::size_t bytes) {
        std::atomic<bool> found{false};
        constexpr std::size_t kPart = std::size_t{1} << 22;
        const int parts = static_cast<int>((bytes + kPart - 1) / kPart);
        parallel_for(0, parts, [&](int first, int end) {
            for (int part = first; part < end && !found.load(std::memory_order_relaxed); ++part) {
                const std::size_t at = std::size_t(part) * kPart;
                const auto* begin = static_cast<const unsigned char*>(data) + at;
                if (std::any_of(begin, begin + std::min(kPart, bytes - at), [](unsigned char b) { return b != 0; })) {
                    found = true;
                }
            }
        });
        return found.load();
    };
    const std::size_t sites = std::size_t(s.raw_height) * s.raw_width;
    if (imgdata.rawdata.raw_image != nullptr) {
        return anyNonZero(imgdata.rawdata.raw_image, std::size_t(s.raw_height) * std::max<std::size_t>(s.raw_pitch, s.raw_width * 2u));
    }
    if (imgdata.rawdata.color4_image != nullptr) return anyNonZero(imgdata.rawdata.color4_image, sites * 8);
    if (imgdata.rawdata.color3_image != nullptr) return anyNonZero(imgdata.rawdata.color3_image, sites * 6);
    if (imgdata.rawdata.float_image != nullptr) return anyNonZero(imgdata.rawdata.float_image, sites * 4);
    if (imgdata.rawdata.float3_image != nullptr) return anyNonZero(imgdata.rawdata.float3_image, sites * 12);
    if (imgdata.rawdata.float4_image != nullptr) return anyNonZero(imgdata.rawdata.float4_image, sites * 16);
    return true; // a decoder that wrote the memory image itself: not looked at here
}

RowParallelLibRaw::~RowParallelLibRaw() {
    recycle(); // lets go of the input before it is destroyed
}

int RowParallelLibRaw::openFile(const char* path) {
    // As open_file: a file above the library's buffered size is read through its big-file stream,
    // and a file that cannot be read leaves the processor as it was.
    std::unique_ptr<LibRaw_abstract_datastream> stream;
    struct stat status {};
    try {
        if (::stat(path, &status) == 0 && status.st_size > LIBRAW_USE_STREAMS_DATASTREAM_MAXSIZE)
            stream = std::make_unique<Input::Watched<LibRaw_bigfile_datastream>>(path, *this);
        else
            stream = std::make_unique<Input::Watched<LibRaw_file_datastream>>(path, *this);
    } catch (const std::bad_alloc&) {
        return LIBRAW_UNSUFFICIENT_MEMORY;
    }
    if (!stream->valid())
        return LIBRAW_IO_ERROR;
    // From here the library reads the new stream, whether it recognises the file or not.
    const int code = open_datastream(stream.get());
    input = std::move(stream);
    return code;
}

int RowParallelLibRaw::unpackRaw() {
    dataErrors = 0;
    firstDataError = 0;
    unpacking = true;
    const int code = unpack();
    unpacking = false;
    return code;
}

void RowParallelLibRaw::adviseUnpackBuffers() {
    if (!unpacking)
        return;
    unpacking = false;
    if (void* sensor = imgdata.rawdata.raw_alloc) {
        const std::size_t bytes = malloc_usable_size(sensor);
        advise_huge_pages(sensor, bytes);
        // A decoder that stops early on a damaged stream leaves the rest as it is: zeros, never
        // what the heap held before.
        clearBuffer(sensor, bytes);
    }
    if (void* image = imgdata.image) // the buffer of decoders that write the memory image directly
        advise_huge_pages(image, malloc_usable_size(image));
}

int RowParallelLibRaw::processRaw() {
    callbacks.interpolate_bayer_cb = rowParallel() && choosesAhd() ? &RowParallelLibRaw::interpolateBayer : nullptr;
    return dcraw_process();
}

bool RowParallelLibRaw::choosesAhd() const {
    // As dcraw_process picks: 3 (AHD) unless asked otherwise, 2 (PPG) for a Fuji rotated sensor.
    const int quality = imgdata.params.user_qual >= 0 ? imgdata.params.user_qual
                                                       : 2 + !libraw_internal_data.internal_output_params.fuji_width;
    return quality == 3;
}

void RowParallelLibRaw::interpolateBayer(void* self) {
    auto* raw = static_cast<RowParallelLibRaw*>(self);
    if (raw->imgdata.idata.colors != 3) {
        raw->vng_interpolate(); // the library's choice for four colours whatever the quality
        return;
    }
    // The library's own first steps of its AHD: the Lab tables, then the edges.
    raw->cielab(nullptr, nullptr);
    raw->border_interpolate(5);
    AhdMosaic mosaic;
    mosaic.image = raw->imgdata.image;
    mosaic.width = raw->imgdata.sizes.width;
    mosaic.height = raw->imgdata.sizes.height;
    mosaic.filters = raw->imgdata.idata.filters;
    mosaic.cubeRoot = raw->tls->ahd_data.cbrt;
    mosaic.xyzCam = raw->tls->ahd_data.xyz_cam;
    ahdDemosaic(mosaic);
}

void RowParallelLibRaw::outputSize(int& width, int& height) const {
    width = imgdata.sizes.width;
    height = imgdata.sizes.height;
    if (imgdata.sizes.flip & 4)
        std::swap(width, height);
}

void RowParallelLibRaw::prepareOutputCurve() {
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

void RowParallelLibRaw::writeImage(std::uint8_t* target, std::size_t stride, bool bgr, int repeat) const {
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
    repeat = std::max(repeat, 1);
    const std::size_t lineBytes = std::size_t(width) * repeat * 3 * (sixteen ? 2 : 1);
    // One pixel's samples written `repeat` times side by side.
    const auto put = [repeat](auto* out, const auto (&pixel)[3]) {
        for (int r = 0; r < repeat; ++r, out += 3)
            for (int c = 0; c < 3; ++c)
                out[c] = pixel[c];
        return out;
    };
    forBands(
        0, height,
        [&](int firstRow, int endRow) {
            for (int row = firstRow; row < endRow; ++row) {
                int source = first + row * rowStep;
                std::uint8_t* line = target + static_cast<std::size_t>(row) * repeat * stride;
                if (sixteen) {
                    auto* out = reinterpret_cast<ushort*>(line);
                    for (int col = 0; col < width; ++col, source += columnStep) {
                        const ushort pixel[3] = {curve[image[source][samples[0]]], curve[image[source][samples[1]]],
                                                 curve[image[source][samples[2]]]};
                        out = put(out, pixel);
                    }
                } else {
                    std::uint8_t* out = line;
                    for (int col = 0; col < width; ++col, source += columnStep) {
                        const std::uint8_t pixel[3] = {
                            static_cast<std::uint8_t>(curve[image[source][samples[0]]] >> 8),
                            static_cast<std::uint8_t>(curve[image[source][samples[1]]] >> 8),
                            static_cast<std::uint8_t>(curve[image[source][samples[2]]] >> 8)};
                        out = put(out, pixel);
                    }
                }
                // The rows below it in its block are copies of it.
                for (int r = 1; r < repeat; ++r)
                    std::memcpy(line + std::size_t(r) * stride, line, lineBytes);
            }
        },
        kBands);
}

void RowParallelLibRaw::copy_bayer(unsigned short cblack[4], unsigned short* dmaxp) {
    if (!rowParallel())
        return LibRaw::copy_bayer(cblack, dmaxp);
    const libraw_image_sizes_t& s = imgdata.sizes;
    // raw2image_ex has just allocated the memory image and not written it yet.
    advise_huge_pages(imgdata.image, std::size_t(s.iwidth) * s.iheight * sizeof *imgdata.image);
    const int rows = std::min<int>(s.height, s.raw_height - s.top_margin);
    const int columns = std::max(0, std::min<int>(s.width, s.raw_width - s.left_margin));
    const int shrink = libraw_internal_data.internal_output_params.shrink;
    const std::size_t iwidth = s.iwidth;
    const std::size_t pitch = s.raw_pitch / 2;
    const ushort* raw = imgdata.rawdata.raw_image;
    ushort(*image)[4] = imgdata.image;
    const unsigned short black[4] = {cblack[0], cblack[1], cblack[2], cblack[3]};
    // The colour of each site as the library's fcol gives it; its patterns repeat within 48 rows
    // and columns (2 × 8 Bayer words, 6 × 6 X-Trans, 16 × 16 Leaf).
    constexpr int kPeriod = 48;
    unsigned char colour[kPeriod][kPeriod];
    for (int r = 0; r < kPeriod; ++r)
        for (int c = 0; c < kPeriod; ++c)
            colour[r][c] = static_cast<unsigned char>(fcol(r, c));
    std::mutex merging;
    // Bands of whole row pairs: at half size both rows of a pair write the same pixels, and the
    // second must write after the first as in the library's loop.
    forBands(
        0, (rows + 1) / 2,
        [&](int firstPair, int endPair) {
            unsigned short bandMax = 0;
            const int end = std::min(rows, endPair * 2);
            for (int row = firstPair * 2; row < end; ++row) {
                const ushort* source = raw + (row + s.top_margin) * pitch + s.left_margin;
                const unsigned char* colours = colour[row % kPeriod];
                ushort(*line)[4] = image + (row >> shrink) * iwidth;
                for (int col = 0, site = 0; col < columns; ++col) {
                    unsigned short val = source[col];
                    const int cc = colours[site];
                    if (++site == kPeriod)
                        site = 0;
                    if (val > black[cc]) {
                        val -= black[cc];
                        bandMax = std::max(bandMax, val);
                    } else
                        val = 0;
                    line[col >> shrink][cc] = val;
                }
            }
            const std::lock_guard lock(merging);
            *dmaxp = std::max(*dmaxp, bandMax);
        },
        kBands);
}

void RowParallelLibRaw::scale_colors_loop(float scale_mul[4]) {
    if (!rowParallel())
        return LibRaw::scale_colors_loop(scale_mul);
    const unsigned width = imgdata.sizes.iwidth;
    const unsigned* black = imgdata.color.cblack;
    const bool blackPattern = black[4] && black[5];
    const float mul[4] = {scale_mul[0], scale_mul[1], scale_mul[2], scale_mul[3]};
    ushort(*image)[4] = imgdata.image;
    forBands(
        0, static_cast<int>(imgdata.sizes.iheight),
        [&](int firstRow, int endRow) {
            // Each sample's black level: the colour's plus, where the level repeats in a block of
            // sites, the site's; made again only where the block's row changes.
            std::vector<int> rowBlack(std::size_t(width) * 4);
            int madeFor = -1;
            for (unsigned row = firstRow; row < unsigned(endRow); ++row) {
                const int blockRow = blackPattern ? static_cast<int>(row % black[4]) : 0;
                if (blockRow != madeFor) {
                    for (unsigned col = 0; col < width; ++col)
                        for (unsigned c = 0; c < 4; ++c)
                            rowBlack[col * 4 + c] = static_cast<int>(
                                black[c] + (blackPattern ? black[6 + blockRow * black[5] + col % black[5]] : 0));
                    madeFor = blockRow;
                }
                scaleSamples(image + std::size_t(row) * width, rowBlack.data(), mul, width);
            }
        },
        kBands);
}

void RowParallelLibRaw::convert_to_rgb_loop(float out_cam[3][4]) {
    if (!rowParallel())
        return LibRaw::convert_to_rgb_loop(out_cam);
    int(*histogram)[LIBRAW_HISTOGRAM_SIZE] = libraw_internal_data.output_data.histogram;
    std::memset(histogram, 0, sizeof(int) * LIBRAW_HISTOGRAM_SIZE * 4);
    const bool rawColor = libraw_internal_data.internal_output_params.raw_color;
    const int colors = imgdata.idata.colors;
    if (!rawColor && colors != 3 && colors != 4)
        return; // the library's loop does nothing either
    const int width = imgdata.sizes.width;
    // The histogram serves only the automatic brightness of the output curve (prepareOutputCurve, as
    // the library's own output writers read it): with that off it stays empty.
    const libraw_output_params_t& out = imgdata.params;
    const bool counted = !((out.highlight & ~2) || out.no_auto_bright);
    float m[3][4];
    std::memcpy(m, out_cam, sizeof m);
    ushort(*image)[4] = imgdata.image;
    std::mutex merging;
    forBands(
        0, imgdata.sizes.height,
        [&](int firstRow, int endRow) {
            std::vector<int> counts(counted ? std::size_t{4} * LIBRAW_HISTOGRAM_SIZE : 0, 0);
            for (int row = firstRow; row < endRow; ++row) {
                ushort(*pixels)[4] = image + std::size_t(row) * width;
                if (!rawColor && colors == 3) {
                    convertPixels(pixels, m, width);
                } else if (!rawColor) {
                    for (int col = 0; col < width; ++col) {
                        ushort* img = pixels[col];
                        const float out[3] = {
                            m[0][0] * img[0] + m[0][1] * img[1] + m[0][2] * img[2] + m[0][3] * img[3],
                            m[1][0] * img[0] + m[1][1] * img[1] + m[1][2] * img[2] + m[1][3] * img[3],
                            m[2][0] * img[0] + m[2][1] * img[1] + m[2][2] * img[2] + m[2][3] * img[3]};
                        for (int c = 0; c < 3; ++c)
                            img[c] = clip16(static_cast<int>(out[c]));
                    }
                }
                if (counted)
                    for (int col = 0; col < width; ++col)
                        for (int c = 0; c < colors; ++c)
                            ++counts[std::size_t(c) * LIBRAW_HISTOGRAM_SIZE + (pixels[col][c] >> 3)];
            }
            if (!counted)
                return;
            const std::lock_guard lock(merging);
            for (int c = 0; c < colors; ++c)
                for (int i = 0; i < LIBRAW_HISTOGRAM_SIZE; ++i)
                    histogram[c][i] += counts[std::size_t(c) * LIBRAW_HISTOGRAM_SIZE + i];
        },
        kBands);
}

} // namespace lumivant
