#include "imaging/ImageHeader.h"

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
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
    bool read(std::uint64_t offset, std::uint8_t* out, std::size_t size) {
        in_.clear();
        in_.seekg(static_cast<std::streamoff>(offset));
        in_.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(size));
        return in_.gcount() == static_cast<std::streamsize>(size);
    }

private:
    std::ifstream in_;
};

std::uint64_t bigEndian(const std::uint8_t* p, int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        value = (value << 8) | p[i];
    }
    return value;
}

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

// Frame headers: C0 … CF except C4 (Huffman tables), C8 (reserved) and CC (arithmetic coding).
bool isFrameHeader(std::uint8_t marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

Result jpegSize(FileBytes& file, const std::string& path) {
    std::uint64_t pos = 2; // after the start-of-image marker
    std::array<std::uint8_t, 1> byte{};
    // Each round reads one marker and skips its segment; the file's length bounds the loop.
    while (true) {
        if (!file.read(pos++, byte)) {
            return unreadable(path, "JPEG ends before its frame header");
        }
        if (byte[0] != 0xFF) {
            return unreadable(path, "JPEG marker expected");
        }
        do {
            if (!file.read(pos++, byte)) {
                return unreadable(path, "JPEG ends before its frame header");
            }
        } while (byte[0] == 0xFF); // fill bytes
        const std::uint8_t marker = byte[0];
        if (marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) {
            continue; // markers without a segment
        }
        if (marker == 0xD9 || marker == 0xDA) {
            return unreadable(path, "JPEG image data before a frame header");
        }
        std::array<std::uint8_t, 2> length{};
        if (!file.read(pos, length) || bigEndian(length.data(), 2) < 2) {
            return unreadable(path, "JPEG segment length");
        }
        if (isFrameHeader(marker)) {
            std::array<std::uint8_t, 5> frame{}; // precision, height, width
            if (!file.read(pos + 2, frame)) {
                return unreadable(path, "JPEG frame header cut short");
            }
            return sized("JPEG", bigEndian(&frame[3], 2), bigEndian(&frame[1], 2), path);
        }
        pos += bigEndian(length.data(), 2);
    }
}

Result pngSize(FileBytes& file, const std::string& path) {
    std::array<std::uint8_t, 16> chunk{}; // length, "IHDR", width, height
    if (!file.read(8, chunk)) {
        return unreadable(path, "PNG header cut short");
    }
    if (std::memcmp(&chunk[4], "IHDR", 4) != 0) {
        return unreadable(path, "PNG without IHDR");
    }
    return sized("PNG", bigEndian(&chunk[8], 4), bigEndian(&chunk[12], 4), path);
}

Result tiffSize(FileBytes& file, const std::array<std::uint8_t, 16>& start, const std::string& path) {
    const bool little = start[0] == 'I';
    const auto number = [little](const std::uint8_t* p, int bytes) {
        return little ? littleEndian(p, bytes) : bigEndian(p, bytes);
    };
    const bool big = number(&start[2], 2) == 43;
    const std::uint64_t directory = big ? number(&start[8], 8) : number(&start[4], 4);
    const int countBytes = big ? 8 : 2;
    const int entryBytes = big ? 20 : 12;
    const int valueAt = big ? 12 : 8;

    std::array<std::uint8_t, 8> countField{};
    if (!file.read(directory, countField.data(), countBytes)) {
        return unreadable(path, "TIFF directory outside the file");
    }
    const std::uint64_t entries = number(countField.data(), countBytes);
    std::optional<std::uint64_t> width, height;
    std::array<std::uint8_t, 20> entry{};
    for (std::uint64_t i = 0; i < entries && !(width && height); ++i) {
        if (!file.read(directory + countBytes + i * entryBytes, entry.data(), entryBytes)) {
            return unreadable(path, "TIFF directory cut short");
        }
        const std::uint64_t tag = number(&entry[0], 2);
        if (tag != 256 && tag != 257) {
            continue; // not ImageWidth or ImageLength
        }
        const std::uint64_t type = number(&entry[2], 2); // SHORT, LONG or (BigTIFF) LONG8
        const int bytes = type == 3 ? 2 : type == 4 ? 4 : type == 16 ? 8 : 0;
        if (bytes == 0) {
            return unreadable(path, "TIFF size of an unknown type");
        }
        (tag == 256 ? width : height) = number(&entry[valueAt], bytes);
    }
    if (!width || !height) {
        return unreadable(path, "TIFF without width and length");
    }
    return sized("TIFF", *width, *height, path);
}

Result webpSize(FileBytes& file, const std::string& path) {
    std::array<std::uint8_t, 18> chunk{}; // fourcc, size, the first ten bytes of the payload
    if (!file.read(12, chunk)) {
        return unreadable(path, "WebP header cut short");
    }
    const std::uint8_t* payload = &chunk[8];
    if (std::memcmp(chunk.data(), "VP8 ", 4) == 0) {
        // A key frame: three bytes of frame tag, the start code, 14-bit width and height.
        if ((payload[0] & 1) != 0 || payload[3] != 0x9D || payload[4] != 0x01 || payload[5] != 0x2A) {
            return unreadable(path, "WebP lossy frame header");
        }
        return sized("WebP", littleEndian(&payload[6], 2) & 0x3FFF, littleEndian(&payload[8], 2) & 0x3FFF, path);
    }
    if (std::memcmp(chunk.data(), "VP8L", 4) == 0) {
        if (payload[0] != 0x2F) {
            return unreadable(path, "WebP lossless signature");
        }
        const std::uint64_t bits = littleEndian(&payload[1], 4);
        return sized("WebP", (bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1, path);
    }
    if (std::memcmp(chunk.data(), "VP8X", 4) == 0) {
        return sized("WebP", littleEndian(&payload[4], 3) + 1, littleEndian(&payload[7], 3) + 1, path);
    }
    return unreadable(path, "WebP without an image chunk");
}

Result bmpSize(FileBytes& file, const std::string& path) {
    std::array<std::uint8_t, 12> info{}; // header size, width, height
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
    return sized("BMP", static_cast<std::uint64_t>(width),
                 height < 0 ? static_cast<std::uint64_t>(-static_cast<std::int64_t>(height))
                            : static_cast<std::uint64_t>(height),
                 path);
}

} // namespace

Error emptyFileError(const std::string& path) {
    std::error_code failed;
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
    if (Error empty = emptyFileError(path)) {
        return std::unexpected(std::move(empty));
    }
    std::array<std::uint8_t, 16> start{};
    file.read(0, start); // a shorter file leaves zeros, which match no signature
    const auto begins = [&](const char* signature, std::size_t size) {
        return std::memcmp(start.data(), signature, size) == 0;
    };
    if (begins("\xFF\xD8\xFF", 3)) {
        return jpegSize(file, path);
    }
    if (begins("\x89PNG\r\n\x1A\n", 8)) {
        return pngSize(file, path);
    }
    if (begins("II*\0", 4) || begins("MM\0*", 4) || begins("II+\0", 4) || begins("MM\0+", 4)) {
        return tiffSize(file, start, path);
    }
    if (begins("RIFF", 4) && std::memcmp(&start[8], "WEBP", 4) == 0) {
        return webpSize(file, path);
    }
    if (begins("BM", 2)) {
        return bmpSize(file, path);
    }
    return std::unexpected(Error(error_code::not_supported_format, "Unsupported image format: " + path));
}

} // namespace lumivant
