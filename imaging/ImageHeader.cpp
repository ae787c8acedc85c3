/*
 * Tells a raster file's format by comparing its first 16 bytes with known signatures, then returns
 * the width and height its header declares. The JPEG, PNG, TIFF and WebP sizes come from their
 * codecs' own readers, while BMP fields are parsed here through a small offset reader. Every
 * successful result passes through sized, so a returned header has both dimensions nonzero. The
 * empty-file check has to run before the signature tests.
 */
#include "imaging/ImageHeader.h"

#include "imaging/JpegFile.h"
#include "imaging/PngDecode.h"
#include "imaging/TiffFile.h"
#include "imaging/WebpCodec.h"

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <span>
#include <utility>

namespace lumivant {
namespace {

// Reads at absolute offsets; a read past the end of the file fails.
class FileBytes {
public:
    explicit FileBytes(const std::string& path) : in_(path, std::ios::binary) {}

    bool isOpen() const { return in_.is_open(); }

    template <std::size_t N> bool read(std::uint64_t offset, std::array<std::uint8_t, N>& out) {
        return read(offset, out.data(), N);
    }
    bool read(std::uint64_t offset, std::uint8_t* out, std::size_t size) { return readSome(offset, out, size) == size; }
    // How many of `size` bytes there were.
    std::size_t readSome(std::uint64_t offset, std::uint8_t* out, std::size_t size) {
        // A read that hits the end of the file leaves the stream failed, and a failed stream
        // ignores further seeks and reads. Clearing first keeps one short read from spoiling the
        // next, as when a WebP file under 64 bytes has been read.
        in_.clear();
        in_.seekg(static_cast<std::streamoff>(offset));
        in_.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(size));
        return static_cast<std::size_t>(in_.gcount());
    }

private:
    std::ifstream in_;
};

// Builds the value from the highest byte down, so the host's byte order does not matter: the two
// bytes 40 01 (hex) give 0x01, then 0x0140, which is 320. At most 8 bytes fit the result.
std::uint64_t littleEndian(const std::uint8_t* p, int bytes) {
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        value = (value << 8) | p[i];
    }
    return value;
}

using Result = std::expected<ImageHeader, Error>;

Result unreadable(const std::string& path, const char* why) {
    return std::unexpected(
        Error(error_code::parse_failed, "Image header cannot be read (" + std::string(why) + "): " + path));
}

Result sized(const char* format, std::uint64_t width, std::uint64_t height, const std::string& path) {
    if (width == 0 || height == 0) {
        return unreadable(path, "no size");
    }
    return ImageHeader{format, width, height};
}

// The size a codec read from the header.
Result sized(const char* format, const std::expected<DeclaredSize, Error>& size, const std::string& path) {
    // A codec's own error goes on unchanged; only a size that was read gets the zero check.
    if (!size) return std::unexpected(size.error());
    return sized(format, size->width, size->height, path);
}

// No codec reads BMP files: their size is read here only to refuse them by it.
Result bmpSize(FileBytes& file, const std::string& path) {
    std::array<std::uint8_t, 12> info{}; // header size, width, height
    // The info header follows the 14-byte file header. All 12 bytes must be there, although the
    // core header's size needs just the first 8.
    if (!file.read(14, info)) {
        return unreadable(path, "BMP header cut short");
    }
    if (littleEndian(&info[0], 4) == 12) { // the old core header: 16-bit sizes
        return sized("BMP", littleEndian(&info[4], 2), littleEndian(&info[6], 2), path);
    }
    const auto width = static_cast<std::int32_t>(littleEndian(&info[4], 4));
    const auto height = static_cast<std::int32_t>(littleEndian(&info[8], 4)); // negative: rows top down
    if (width <= 0) {
        return unreadable(path, "BMP width");
    }
    // The height is widened to 64 bits before its sign is turned, since -2147483648 has no
    // positive counterpart in 32 bits. A stored -200 gives 200 rows; a height of 0 gets through
    // here and is refused by sized.
    return sized("BMP", static_cast<std::uint64_t>(width),
                 height < 0 ? static_cast<std::uint64_t>(-static_cast<std::int64_t>(height))
                            : static_cast<std::uint64_t>(height),
                 path);
}

} // namespace

Error emptyFileError(const std::string& path) {
    std::error_code failed;
    // Where file_size fails it returns the largest value, not 0, so a file that cannot be measured
    // is not reported as empty.
    if (std::filesystem::is_regular_file(path, failed) && std::filesystem::file_size(path, failed) == 0 && !failed) {
        return Error(error_code::parse_failed, "The file is empty (0 bytes): " + path);
    }
    return {};
}

std::expected<ImageHeader, Error> readImageHeader(const std::string& path) {
    FileBytes file(path);
    if (!file.isOpen()) {
        return std::unexpected(Error(error_code::not_found, "Image file cannot be opened: " + path));
    }
    // Without this check an empty file would leave the start bytes all zero and end as an
    // unsupported format.
    if (Error empty = emptyFileError(path)) {
        return std::unexpected(std::move(empty));
    }
    std::array<std::uint8_t, 16> start{};
    file.read(0, start); // a shorter file leaves zeros, which match no signature
    // The length is passed explicitly because some signatures contain zero bytes, which would end
    // a string comparison early.
    const auto begins = [&](const char* signature, std::size_t size) {
        return std::memcmp(start.data(), signature, size) == 0;
    };
    if (begins("\xFF\xD8\xFF", 3)) {
        return sized("JPEG", readJpegSize(path), path);
    }
    if (begins("\x89PNG\r\n\x1A\n", 8)) {
        return sized("PNG", codecs::readPngSize(path), path);
    }
    // II marks little-endian and MM big-endian files; the star (42) is classic TIFF and the plus
    // (43) BigTIFF.
    if (begins("II*\0", 4) || begins("MM\0*", 4) || begins("II+\0", 4) || begins("MM\0+", 4)) {
        return sized("TIFF", readTiffSize(path), path);
    }
    // RIFF also holds other kinds of file, such as WAV and AVI, so the form type at byte 8 must
    // match too.
    if (begins("RIFF", 4) && std::memcmp(&start[8], "WEBP", 4) == 0) {
        std::array<std::uint8_t, 64> first{}; // the chunk that holds the size lies within
        // A file shorter than 64 bytes is accepted here; the span covers just the bytes that were
        // read, not the zeros after them.
        const std::size_t count = file.readSome(0, first.data(), first.size());
        return sized("WebP", webpSize(std::span(first.data(), count), path), path);
    }
    if (begins("BM", 2)) {
        return bmpSize(file, path);
    }
    return std::unexpected(Error(error_code::not_supported_format, "Unsupported image format: " + path));
}

} // namespace lumivant
