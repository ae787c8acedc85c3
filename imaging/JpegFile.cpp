#include "imaging/JpegFile.h"

#include "app/ParallelLoop.h"
#include "imaging/CmykPixels.h"
#include "imaging/DecodeBudget.h"
#include "imaging/ExifOrientation.h"
#include "imaging/JpegBands.h"

#include <fmt/format.h>
#include <opencv2/core.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include <unistd.h>

namespace lumivant {

namespace {

constexpr int kQuality = 95;

// The library reports a fatal error by calling error_exit, which must not return: it jumps back
// to the encoding function with the library's text kept.
struct LibraryErrors {
    jpeg_error_mgr library;
    std::jmp_buf back;
    char text[JMSG_LENGTH_MAX];
    char warning[JMSG_LENGTH_MAX]; // the first warning: corrupt data the library went on past

    // The library's error manager, fatal errors jumping back, messages to `output`.
    jpeg_error_mgr* attach(void (*output)(j_common_ptr));
};

void jumpBack(j_common_ptr info) {
    auto* error = reinterpret_cast<LibraryErrors*>(info->err);
    (*info->err->format_message)(info, error->text);
    std::longjmp(error->back, 1);
}

jpeg_error_mgr* LibraryErrors::attach(void (*output)(j_common_ptr)) {
    jpeg_error_mgr* manager = jpeg_std_error(&library);
    library.error_exit = jumpBack;
    library.output_message = output;
    text[0] = '\0';
    warning[0] = '\0';
    return manager;
}

void dropMessage(j_common_ptr) {} // warnings change nothing of what is written or read

// The library calls this for its first warning only (corrupt or missing data it decodes past).
void keepWarning(j_common_ptr info) {
    auto* error = reinterpret_cast<LibraryErrors*>(info->err);
    if (error->warning[0] == '\0') (*info->err->format_message)(info, error->warning);
}

// A band's file in memory; no bytes when the library failed, with its reason.
struct EncodedBand {
    std::unique_ptr<unsigned char, void (*)(void*)> bytes{nullptr, std::free};
    std::size_t size = 0;
    std::array<char, JMSG_LENGTH_MAX> why{}; // the library's reason when it failed
    std::span<const unsigned char> span() const { return {bytes.get(), size}; }
};

// A destination growing in place: realloc moves a large block's pages rather than copying them,
// where the library's own memory destination copies at each doubling.
struct GrowingDestination {
    jpeg_destination_mgr manager; // first: the library sees only this
    unsigned char* bytes = nullptr;
    std::size_t capacity = 0;
};

void startGrowing(j_compress_ptr) {}
void endGrowing(j_compress_ptr) {}

boolean growDestination(j_compress_ptr info) {
    auto* destination = reinterpret_cast<GrowingDestination*>(info->dest);
    const std::size_t used = destination->capacity;
    auto* grown = static_cast<unsigned char*>(std::realloc(destination->bytes, 2 * used));
    if (grown == nullptr) ERREXIT(info, JERR_OUT_OF_MEMORY);
    destination->bytes = grown;
    destination->capacity = 2 * used;
    destination->manager.next_output_byte = grown + used;
    destination->manager.free_in_buffer = used;
    return TRUE;
}

// One band of rows as a whole file in memory. Plain C state only between setjmp and longjmp:
// nothing here has a destructor to skip.
void encodeBand(const cv::Mat& bgr8, EncodedBand& band) {
    jpeg_compress_struct info;
    LibraryErrors error;
    GrowingDestination destination;
    // About what quality 95 takes of a photograph: most bands never grow.
    destination.capacity = std::max<std::size_t>(1 << 16, bgr8.total() / 2);
    destination.bytes = static_cast<unsigned char*>(std::malloc(destination.capacity));
    info.err = error.attach(dropMessage);
    if (setjmp(error.back) != 0) {
        std::memcpy(band.why.data(), error.text, band.why.size());
        jpeg_destroy_compress(&info);
        std::free(destination.bytes);
        return;
    }
    jpeg_create_compress(&info);
    if (destination.bytes == nullptr) ERREXIT(&info, JERR_OUT_OF_MEMORY);
    destination.manager.init_destination = startGrowing;
    destination.manager.empty_output_buffer = growDestination;
    destination.manager.term_destination = endGrowing;
    destination.manager.next_output_byte = destination.bytes;
    destination.manager.free_in_buffer = destination.capacity;
    info.dest = &destination.manager;
    info.image_width = static_cast<JDIMENSION>(bgr8.cols);
    info.image_height = static_cast<JDIMENSION>(bgr8.rows);
    info.input_components = 3;
    info.in_color_space = JCS_EXT_BGR; // the same YCbCr as from RGB, without a swapped copy
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, kQuality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(bgr8.ptr<JSAMPLE>(static_cast<int>(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    band.size = destination.capacity - destination.manager.free_in_buffer;
    band.bytes.reset(destination.bytes);
    jpeg_destroy_compress(&info);
}

// The image's bands encoded side by side (imaging/JpegBands.h), then written in order.
bool encode(const cv::Mat& bgr8, std::FILE* file, std::string& why) {
    if (bgr8.cols > kJpegMaxSide || bgr8.rows > kJpegMaxSide) {
        why = fmt::format("the encoder failed: Maximum supported image dimension is {} pixels", kJpegMaxSide);
        return false;
    }
    const JpegBandPlan plan = planJpegBands(bgr8.cols, bgr8.rows, parallel_loop_threads());
    std::vector<EncodedBand> bands(static_cast<std::size_t>(plan.count));
    parallel_for(
        0, plan.count,
        [&](int first, int end) {
            for (int i = first; i < end; ++i) {
                const int top = i * plan.rows;
                const cv::Mat rows = bgr8.rowRange(top, std::min(bgr8.rows, top + plan.rows));
                encodeBand(rows, bands[static_cast<std::size_t>(i)]);
            }
        },
        plan.count);
    std::vector<std::span<const unsigned char>> spans;
    for (const EncodedBand& band : bands) {
        if (!band.bytes) {
            why = std::string("the encoder failed: ") + band.why.data();
            return false;
        }
        spans.push_back(band.span());
    }
    const auto joined = joinJpegBands(spans, plan.rows);
    if (!joined) {
        why = "the encoder failed: " + joined.error();
        return false;
    }
    for (const auto piece : joined->pieces) {
        if (std::fwrite(piece.data(), 1, piece.size(), file) != piece.size()) break;
    }
    return true;
}

// The Exif orientation (1 to 8) in an APP1 segment, 1 when there is none.
int exifOrientation(jpeg_decompress_struct& info) {
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker != nullptr; marker = marker->next) {
        const JOCTET* d = marker->data;
        const unsigned size = marker->data_length;
        if (marker->marker != JPEG_APP0 + 1 || size < 14 || std::memcmp(d, "Exif\0\0", 6) != 0) continue;
        const JOCTET* tiff = d + 6;
        const unsigned length = size - 6;
        const bool little = tiff[0] == 'I' && tiff[1] == 'I';
        if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) return 1;
        const auto read = [&](unsigned at, int bytes) -> std::uint32_t {
            std::uint32_t value = 0;
            for (int i = 0; i < bytes; ++i) {
                const std::uint32_t byte = tiff[at + (little ? bytes - 1 - i : i)];
                value = (value << 8) | byte;
            }
            return value;
        };
        const std::uint32_t directory = read(4, 4);
        if (directory > length || length - directory < 2) return 1;
        const std::uint32_t entries = read(directory, 2);
        for (std::uint32_t e = 0; e < entries; ++e) {
            const std::uint64_t at = directory + 2 + 12ull * e;
            if (at + 12 > length) break;
            if (read(static_cast<unsigned>(at), 2) == 0x0112) {
                const std::uint32_t value = read(static_cast<unsigned>(at) + 8, 2);
                return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
            }
        }
        return 1;
    }
    return 1;
}

// A file of several scans (progressive, or sequential in parts) keeps every coefficient of the
// full image until its last scan, whatever the output's scale: one block of 64 per 8 × 8 samples
// of each component, its rows and columns of blocks rounded up to whole MCUs.
std::uint64_t coefficientBytes(const jpeg_decompress_struct& info) {
    if (!jpeg_has_multiple_scans(const_cast<j_decompress_ptr>(&info))) return 0;
    std::uint64_t bytes = 0;
    for (int c = 0; c < info.num_components; ++c) {
        const jpeg_component_info& component = info.comp_info[c];
        const auto roundUp = [](std::uint64_t blocks, int factor) {
            const auto f = static_cast<std::uint64_t>(std::max(factor, 1));
            return (blocks + f - 1) / f * f;
        };
        bytes += roundUp(component.width_in_blocks, component.h_samp_factor) *
                 roundUp(component.height_in_blocks, component.v_samp_factor) * DCTSIZE2 * sizeof(JCOEF);
    }
    return bytes;
}

struct JpegReading {
    std::string path;
    int reduction = 1;
    Error error;
    DecodeBudget::Reservation held; // until the decode ends
    cv::Mat image;                  // BGR, grey, or CMYK as the file stores it
    int orientation = 1;
    bool cmyk = false;
    bool invertedCmyk = false; // Adobe's files store 255 for no ink
    std::vector<std::uint8_t> profile;
    std::string damage; // the library's first warning
};

// The embedded ICC profile's bytes into `reading`. Its own frame: nothing with a destructor may stay
// in the decoder's between setjmp and longjmp.
void keepProfile(jpeg_decompress_struct& info, JpegReading& reading) {
    JOCTET* data = nullptr;
    unsigned int length = 0;
    if (jpeg_read_icc_profile(&info, &data, &length)) {
        reading.profile.assign(data, data + length);
    }
    std::free(data);
}

void keepDamage(JpegReading& reading, const char* warning) {
    reading.damage = warning;
}

// Plain C state only between setjmp and longjmp: the matrix lives in `reading`, outside.
bool decodeJpeg(std::FILE* file, JpegReading& reading, char (&why)[JMSG_LENGTH_MAX]) {
    jpeg_decompress_struct info;
    LibraryErrors error;
    // Corrupt or missing data: the library goes on (grey where data is missing) and its first
    // warning names the damage.
    info.err = error.attach(keepWarning);
    if (setjmp(error.back) != 0) {
        std::memcpy(why, error.text, sizeof why);
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_save_markers(&info, JPEG_APP0 + 1, 0xffff);
    jpeg_save_markers(&info, JPEG_APP0 + 2, 0xffff); // an ICC profile, read for CMYK files
    jpeg_read_header(&info, TRUE);
    // Four components are CMYK, or YCCK that the library turns into CMYK.
    reading.cmyk = info.num_components == 4;
    reading.invertedCmyk = reading.cmyk && info.saw_Adobe_marker;
    const bool colour = info.num_components > 1;
    info.scale_num = 1;
    info.scale_denom = static_cast<unsigned>(reading.reduction);
    info.out_color_space = reading.cmyk ? JCS_CMYK : colour ? JCS_EXT_BGR : JCS_GRAYSCALE;
    jpeg_calc_output_dimensions(&info);
    // CMYK is held with its BGR conversion.
    const std::uint64_t bytesPerPixel = reading.cmyk ? 4 + 3 : colour ? 3 : 1;
    if (!DecodeBudget::process().reserveInto(
            reading.held, reading.error, info.image_width, info.image_height,
            std::uint64_t{info.output_width} * info.output_height * bytesPerPixel + coefficientBytes(info), reading.path)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    reading.orientation = exifOrientation(info);
    if (reading.cmyk) keepProfile(info, reading);
    jpeg_start_decompress(&info);
    reading.image.create(static_cast<int>(info.output_height), static_cast<int>(info.output_width),
                         CV_8UC(info.output_components));
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = reading.image.ptr<JSAMPLE>(static_cast<int>(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    if (error.library.num_warnings > 0) keepDamage(reading, error.warning);
    jpeg_destroy_decompress(&info);
    return true;
}

// Plain C state only between setjmp and longjmp.
bool readHeader(std::FILE* file, DeclaredSize& size, char (&why)[JMSG_LENGTH_MAX]) {
    jpeg_decompress_struct info;
    LibraryErrors error;
    info.err = error.attach(dropMessage);
    if (setjmp(error.back) != 0) {
        std::memcpy(why, error.text, sizeof why);
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    size = {info.image_width, info.image_height};
    jpeg_destroy_decompress(&info);
    return true;
}

} // namespace

std::expected<DeclaredSize, Error> readJpegSize(const std::string& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) {
        return std::unexpected(Error(error_code::not_found, "Image file cannot be opened: " + path));
    }
    DeclaredSize size;
    char why[JMSG_LENGTH_MAX] = {};
    if (!readHeader(file.get(), size, why)) {
        return std::unexpected(Error(error_code::parse_failed, fmt::format("Image header cannot be read ({}): {}", why, path)));
    }
    return size;
}

std::expected<cv::Mat, Error> readJpegFile(const std::string& path, int reduction, DecodeNotes* notes) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) {
        return std::unexpected(Error(error_code::not_found, "Image file cannot be opened: " + path));
    }
    JpegReading reading;
    reading.path = path;
    reading.reduction = reduction == 2 || reduction == 4 || reduction == 8 ? reduction : 1;
    char why[JMSG_LENGTH_MAX] = {};
    bool decoded = false;
    try {
        decoded = decodeJpeg(file.get(), reading, why);
    } catch (const std::exception& e) { // the image's allocation
        return std::unexpected(Error(error_code::io_failed, fmt::format("JPEG decoder failed: {}: {}", path, e.what())));
    }
    if (reading.error) return std::unexpected(reading.error);
    if (!decoded) {
        return std::unexpected(Error(error_code::io_failed, fmt::format("JPEG decoder failed: {}: {}", path, why)));
    }
    if (reading.cmyk) {
        if (reading.invertedCmyk) cv::bitwise_not(reading.image, reading.image);
        reading.image = cmykToBgr(reading.image, reading.profile, path);
    }
    turnByExifOrientation(reading.image, reading.orientation);
    if (notes != nullptr) {
        notes->damage = reading.damage;
        notes->fromCmyk = reading.cmyk;
    }
    return std::move(reading.image);
}

bool isJpegExtension(const std::string& extension) {
    std::string lower = extension;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower == ".jpg" || lower == ".jpeg" || lower == ".jpe";
}

bool writeJpegFile(const cv::Mat& bgr8, int fd, std::string& error) {
    if (bgr8.type() != CV_8UC3 || bgr8.empty()) {
        error = "not an 8-bit BGR image";
        return false;
    }
    // The stream closes a descriptor of its own; the caller's stays open.
    const int own = ::dup(fd);
    std::FILE* file = own >= 0 ? ::fdopen(own, "wb") : nullptr;
    if (file == nullptr) {
        error = std::string("cannot be opened: ") + std::strerror(errno);
        if (own >= 0) ::close(own);
        return false;
    }
    // Large writes: a 24 MP file is several megabytes.
    std::setvbuf(file, nullptr, _IOFBF, 1 << 20);
    const bool encoded = encode(bgr8, file, error);
    const bool written = std::fflush(file) == 0 && std::ferror(file) == 0;
    const bool closed = std::fclose(file) == 0;
    if (encoded && (!written || !closed)) error = std::string("cannot be written: ") + std::strerror(errno);
    return encoded && written && closed;
}

} // namespace lumivant
