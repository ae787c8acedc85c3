#include "imaging/RowParallelLibRaw.h"

#include "app/LargeMemory.h"

#include <dlfcn.h>
#include <malloc.h>
#include <sys/stat.h>
#include <opencv2/core.hpp>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace lumivant {
namespace {

ushort clip16(int value) {
    return static_cast<ushort>(std::clamp(value, 0, 65535));
}

// The library's AHD demosaic works on overlapping square tiles, each with a buffer of its own:
// a tile reads only the sensor's own samples around it (which no tile changes) and writes the
// other colours of its inner pixels, which no other tile writes. So tiles may run in any order and
// at once. The four steps of a tile are members of LibRaw that its installed header does not
// declare; they are looked up by their (C++ ABI) names and called with the object as their first
// argument, as a member call passes it. Where they are missing the library's own AHD runs.
constexpr int kTile = LIBRAW_AHD_TILE;
static_assert(kTile == 512, "the step names below spell the tile size");
using TileRgb = ushort (*)[kTile][kTile][3];
using TileLab = short (*)[kTile][kTile][3];
using TileHomogeneity = char (*)[kTile][2];
// rgb (two directions), then lab (two directions), then the homogeneity map: as the library lays out
// its tile buffer.
constexpr std::size_t kTileRgbBytes = 2 * kTile * kTile * 3 * sizeof(ushort);
constexpr std::size_t kTileLabBytes = 2 * kTile * kTile * 3 * sizeof(short);
constexpr std::size_t kTileBufferBytes = kTileRgbBytes + kTileLabBytes + kTile * kTile * 2;

struct AhdTileSteps {
    void (*green)(LibRaw*, int top, int left, TileRgb) = nullptr;
    void (*redBlueLab)(LibRaw*, int top, int left, TileRgb, TileLab) = nullptr;
    void (*homogeneity)(LibRaw*, int top, int left, TileLab, TileHomogeneity) = nullptr;
    void (*combine)(LibRaw*, int top, int left, TileRgb, TileHomogeneity) = nullptr;

    bool found() const {
        return green != nullptr && redBlueLab != nullptr && homogeneity != nullptr && combine != nullptr;
    }
};

template <class Function>
void lookUp(Function& function, const char* name) {
    function = reinterpret_cast<Function>(dlsym(RTLD_DEFAULT, name));
}

const AhdTileSteps& ahdTileSteps() {
    static const AhdTileSteps steps = [] {
        AhdTileSteps found;
        lookUp(found.green, "_ZN6LibRaw29ahd_interpolate_green_h_and_vEiiPA512_A512_A3_t");
        lookUp(found.redBlueLab,
               "_ZN6LibRaw45ahd_interpolate_r_and_b_and_convert_to_cielabEiiPA512_A512_A3_tPA512_A512_A3_s");
        lookUp(found.homogeneity, "_ZN6LibRaw37ahd_interpolate_build_homogeneity_mapEiiPA512_A512_A3_sPA512_A2_c");
        lookUp(found.combine, "_ZN6LibRaw42ahd_interpolate_combine_homogeneous_pixelsEiiPA512_A512_A3_tPA512_A2_c");
        return found;
    }();
    return steps;
}

// Runs work() on up to `workers` threads at once, the caller's among them; a thread the system
// refuses leaves its share to the others. The threads are the loop's own: OpenCV's pool runs a loop
// on the calling thread alone while another thread's loop holds it, and the renderer decodes its
// quick and full images at once, beside its other work.
template <class Work>
void onWorkers(int workers, Work& work) {
    std::vector<std::jthread> helpers;
    for (int i = 1; i < workers; ++i) {
        try {
            helpers.emplace_back([&work] { work(); });
        } catch (const std::system_error&) {
            break;
        }
    }
    work();
}

// The cores this process may use (its affinity, or what the application set for OpenCV).
int coreCount() {
    return std::max(1, cv::getNumThreads());
}

// body(rows) over `bandCount` bands of `range`, on every core.
template <class Body>
void forBands(const cv::Range& range, Body&& body, double bandCount) {
    const int length = range.end - range.start;
    if (length <= 0)
        return;
    const int bands = std::clamp(static_cast<int>(bandCount), 1, length);
    std::atomic<int> next = 0;
    const auto edge = [&](int band) {
        return range.start + static_cast<int>(static_cast<long long>(length) * band / bands);
    };
    auto work = [&] {
        for (int band; (band = next.fetch_add(1)) < bands;)
            body(cv::Range(edge(band), edge(band + 1)));
    };
    onWorkers(std::min(coreCount(), bands), work);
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
    callbacks.pre_interpolate_cb = &RowParallelLibRaw::choose_demosaic;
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
    unpacking = true;
    const int code = unpack();
    unpacking = false;
    return code;
}

void RowParallelLibRaw::adviseUnpackBuffers() {
    if (!unpacking)
        return;
    unpacking = false;
    if (void* sensor = imgdata.rawdata.raw_alloc)
        advise_huge_pages(sensor, malloc_usable_size(sensor));
    if (void* image = imgdata.image) // the buffer of decoders that write the memory image directly
        advise_huge_pages(image, malloc_usable_size(image));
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

void RowParallelLibRaw::writeImage(std::uint8_t* target, std::size_t stride, bool bgr) const {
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
    forBands(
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

bool RowParallelLibRaw::tiledAhdAvailable() {
    return ahdTileSteps().found();
}

void RowParallelLibRaw::copy_bayer(unsigned short cblack[4], unsigned short* dmaxp) {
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
        cv::Range(0, (rows + 1) / 2),
        [&](const cv::Range& pairs) {
            unsigned short bandMax = 0;
            const int end = std::min(rows, pairs.end * 2);
            for (int row = pairs.start * 2; row < end; ++row) {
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
    const unsigned width = imgdata.sizes.iwidth;
    const unsigned* black = imgdata.color.cblack;
    const bool blackPattern = black[4] && black[5];
    const bool blackLevel = blackPattern || black[0] || black[1] || black[2] || black[3];
    const float mul[4] = {scale_mul[0], scale_mul[1], scale_mul[2], scale_mul[3]};
    ushort(*image)[4] = imgdata.image;
    forBands(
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

void RowParallelLibRaw::convert_to_rgb_loop(float out_cam[3][4]) {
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
    forBands(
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

// Called by dcraw_process after pre_interpolate, when the pattern and the colour count are final:
// where the library would now run its AHD on a Bayer pattern (quality 3 — its default away from
// Fuji's rotated sensors — and at most three colours) the tiles run here; otherwise the library
// makes its own choice.
void RowParallelLibRaw::choose_demosaic(void* self) {
    auto* raw = static_cast<RowParallelLibRaw*>(static_cast<LibRaw*>(self));
    const int quality = raw->imgdata.params.user_qual >= 0
                            ? raw->imgdata.params.user_qual
                            : 2 + !raw->libraw_internal_data.internal_output_params.fuji_width;
    const bool ahd = quality == 3 && raw->imgdata.idata.colors <= 3 && tiledAhdAvailable();
    raw->callbacks.interpolate_bayer_cb = ahd ? &RowParallelLibRaw::interpolate_ahd_tiles : nullptr;
}

void RowParallelLibRaw::interpolate_ahd_tiles(void* self) {
    static_cast<RowParallelLibRaw*>(static_cast<LibRaw*>(self))->ahdTiles();
}

void RowParallelLibRaw::ahdTiles() {
    // What ahd_interpolate does before its tiles: the Lab table and the borders.
    cielab(nullptr, nullptr);
    border_interpolate(5);
    const int height = imgdata.sizes.height;
    const int width = imgdata.sizes.width;
    std::vector<std::pair<int, int>> tiles; // top, left: the library's tile grid
    for (int top = 2; top < height - 5; top += kTile - 6)
        for (int left = 2; left < width - 5; left += kTile - 6)
            tiles.emplace_back(top, left);
    const AhdTileSteps& steps = ahdTileSteps();
    const int count = static_cast<int>(tiles.size());
    std::atomic<int> next = 0;
    // Each worker with a tile buffer of its own, on huge pages; one that gets none leaves the
    // tiles to the others.
    auto work = [&] {
        std::shared_ptr<void> buffer;
        try {
            buffer = allocate_large(kTileBufferBytes);
        } catch (const std::bad_alloc&) {
            return;
        }
        auto* bytes = static_cast<char*>(buffer.get());
        const auto rgb = reinterpret_cast<TileRgb>(bytes);
        const auto lab = reinterpret_cast<TileLab>(bytes + kTileRgbBytes);
        const auto homogeneity = reinterpret_cast<TileHomogeneity>(bytes + kTileRgbBytes + kTileLabBytes);
        for (int i; (i = next.fetch_add(1)) < count;) {
            const auto [top, left] = tiles[i];
            steps.green(this, top, left, rgb);
            steps.redBlueLab(this, top, left, rgb, lab);
            steps.homogeneity(this, top, left, lab, homogeneity);
            steps.combine(this, top, left, rgb, homogeneity);
        }
    };
    onWorkers(std::min(coreCount(), count), work);
    if (next.load() < count)
        throw LIBRAW_EXCEPTION_ALLOC; // no worker had a buffer; dcraw_process turns it into its error code
}

} // namespace lumivant
