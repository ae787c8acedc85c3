// The PNG decoder gives the samples written, by the format's rules, for every kind of PNG a reader meets — 1 to 16 bits, grey,
// grey and alpha, palette with and without transparency, RGB and RGBA, a transparency colour,
// interlaced — in both layouts (as stored, and grey-or-BGR as the raster read takes them);
// reduced reads are block averages; damaged files and sizes past the limits are errors that say so.
#include "imaging/PngDecode.h"
#include "ImagingFixtures.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <png.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <vector>

namespace lumivant {
namespace {

using codecs::PngChannels;

struct PngKind {
    const char* name;
    int colour; // PNG_COLOR_TYPE_*
    int bits;
    bool interlaced = false;
    bool transparency = false; // a tRNS chunk
};

int samplesOf(int colour) {
    switch (colour) {
    case PNG_COLOR_TYPE_GRAY: return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1; // palette indices
    }
}

void appendBytes(png_structp png, png_bytep data, png_size_t size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

[[noreturn]] void throwError(png_structp, png_const_charp message) { throw std::runtime_error(message); }

// The palette of every palette fixture and the alphas of its transparency chunk (half the entries).
png_color paletteEntry(int i) {
    return {static_cast<png_byte>(i * 37 % 256), static_cast<png_byte>(i * 91 % 256), static_cast<png_byte>(255 - i)};
}
png_byte paletteAlpha(int i) { return static_cast<png_byte>(i * 53 % 256); }

// A PNG of the kind with samples that differ in every channel, row and column; `written` gets its
// rows as they went into the file.
std::vector<std::uint8_t> encodePng(const PngKind& kind, int width, int height,
                                    std::vector<std::vector<std::uint8_t>>* written = nullptr) {
    std::vector<std::uint8_t> bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, throwError, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &bytes, appendBytes, nullptr);
    png_set_IHDR(png, info, width, height, kind.bits, kind.colour,
                 kind.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    const int entries = 1 << std::min(kind.bits, 8);
    std::vector<png_color> palette(static_cast<std::size_t>(entries));
    std::vector<png_byte> alphas(static_cast<std::size_t>(entries));
    for (int i = 0; i < entries; ++i) {
        palette[i] = paletteEntry(i);
        alphas[i] = paletteAlpha(i);
    }
    if (kind.colour == PNG_COLOR_TYPE_PALETTE) {
        png_set_PLTE(png, info, palette.data(), entries);
        if (kind.transparency) png_set_tRNS(png, info, alphas.data(), entries / 2, nullptr);
    } else if (kind.transparency) {
        png_color_16 colour{};
        colour.gray = 1;
        colour.red = 1;
        colour.green = 2;
        colour.blue = 3;
        png_set_tRNS(png, info, nullptr, 0, &colour);
    }
    png_write_info(png, info);
    const int samples = samplesOf(kind.colour);
    const std::size_t rowBytes = (static_cast<std::size_t>(width) * samples * kind.bits + 7) / 8;
    std::vector<std::vector<png_byte>> rows(static_cast<std::size_t>(height), std::vector<png_byte>(rowBytes));
    cv::RNG random(static_cast<std::uint64_t>(kind.colour * 100 + kind.bits + width));
    for (int y = 0; y < height; ++y) {
        for (std::size_t i = 0; i < rowBytes; ++i) rows[y][i] = static_cast<png_byte>(random.uniform(0, 256));
        if (kind.colour == PNG_COLOR_TYPE_PALETTE && kind.bits == 8) {
            for (std::size_t i = 0; i < rowBytes; ++i) rows[y][i] = static_cast<png_byte>(rows[y][i] % entries);
        }
        if (kind.transparency && kind.colour != PNG_COLOR_TYPE_PALETTE && y % 3 == 0) {
            // Some pixels of the transparent colour.
            std::memset(rows[y].data(), 0, rowBytes);
            for (std::size_t at = 0; at + (kind.bits / 8) * samples <= rowBytes; at += (kind.bits / 8) * samples) {
                for (int s = 0; s < samples; ++s) rows[y][at + (kind.bits / 8) * (s + 1) - 1] = static_cast<png_byte>(s + 1);
                if (kind.colour == PNG_COLOR_TYPE_GRAY) rows[y][at + kind.bits / 8 - 1] = 1;
            }
        }
    }
    std::vector<png_bytep> pointers;
    for (auto& row : rows) pointers.push_back(row.data());
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (written != nullptr) *written = rows;
    return bytes;
}

// What a reader is to give of the rows written, worked out from the format's rules: sub-byte grey
// widened to 8 bits (1 bit by 255, 2 by 85, 4 by 17), palette entries looked up, colour as BGR,
// grey with alpha as BGR(A); as stored, alpha is kept and a colour or palette transparency chunk
// becomes alpha (0 for the transparent colour (1, 2, 3), the chunk's alphas for the first half of
// the palette, else opaque), a grey one is dropped; grey or BGR drops alpha and transparency.
cv::Mat expectedPixels(const PngKind& kind, const std::vector<std::vector<std::uint8_t>>& rows, int width,
                       PngChannels channels) {
    const int samples = samplesOf(kind.colour);
    const auto sample = [&](int y, int x, int s) -> int {
        const std::vector<std::uint8_t>& row = rows[static_cast<std::size_t>(y)];
        const int index = x * samples + s;
        if (kind.bits == 16) return row[2 * index] << 8 | row[2 * index + 1];
        if (kind.bits == 8) return row[index];
        const int bit = index * kind.bits;
        return (row[bit / 8] >> (8 - kind.bits - bit % 8)) & ((1 << kind.bits) - 1);
    };
    const bool palette = kind.colour == PNG_COLOR_TYPE_PALETTE;
    const bool grey = kind.colour == PNG_COLOR_TYPE_GRAY || kind.colour == PNG_COLOR_TYPE_GRAY_ALPHA;
    const bool alpha = channels == PngChannels::asStored &&
                       ((kind.transparency && kind.colour != PNG_COLOR_TYPE_GRAY) ||
                        kind.colour == PNG_COLOR_TYPE_GRAY_ALPHA || kind.colour == PNG_COLOR_TYPE_RGB_ALPHA);
    const int depth = kind.bits == 16 ? CV_16U : CV_8U;
    const int top = kind.bits == 16 ? 65535 : 255;
    const int outChannels = alpha ? 4 : kind.colour == PNG_COLOR_TYPE_GRAY ? 1 : 3;
    cv::Mat image(static_cast<int>(rows.size()), width, CV_MAKETYPE(depth, outChannels));
    for (int y = 0; y < image.rows; ++y)
        for (int x = 0; x < width; ++x) {
            int bgra[4] = {0, 0, 0, top};
            if (palette) {
                const int i = sample(y, x, 0);
                const png_color entry = paletteEntry(i);
                bgra[0] = entry.blue, bgra[1] = entry.green, bgra[2] = entry.red;
                if (kind.transparency && i < (1 << kind.bits) / 2) bgra[3] = paletteAlpha(i);
            } else if (grey) {
                int v = sample(y, x, 0);
                if (kind.bits < 8) v = v * 255 / ((1 << kind.bits) - 1);
                bgra[0] = bgra[1] = bgra[2] = v;
                if (samples == 2) bgra[3] = sample(y, x, 1);
            } else {
                bgra[2] = sample(y, x, 0), bgra[1] = sample(y, x, 1), bgra[0] = sample(y, x, 2);
                if (samples == 4) bgra[3] = sample(y, x, 3);
                if (kind.transparency && bgra[2] == 1 && bgra[1] == 2 && bgra[0] == 3) bgra[3] = 0;
            }
            for (int c = 0; c < outChannels; ++c) {
                const int value = bgra[outChannels == 1 ? 0 : c];
                if (depth == CV_16U)
                    image.ptr<std::uint16_t>(y)[x * outChannels + c] = static_cast<std::uint16_t>(value);
                else
                    image.ptr<std::uint8_t>(y)[x * outChannels + c] = static_cast<std::uint8_t>(value);
            }
        }
    return image;
}

using test::samePixels;

const PngKind kKinds[] = {
    {"grey 1 bit", PNG_COLOR_TYPE_GRAY, 1},
    {"grey 2 bits", PNG_COLOR_TYPE_GRAY, 2},
    {"grey 4 bits", PNG_COLOR_TYPE_GRAY, 4},
    {"grey 8 bits", PNG_COLOR_TYPE_GRAY, 8},
    {"grey 16 bits", PNG_COLOR_TYPE_GRAY, 16},
    {"grey 8 bits, transparent grey", PNG_COLOR_TYPE_GRAY, 8, false, true},
    {"grey and alpha 8 bits", PNG_COLOR_TYPE_GRAY_ALPHA, 8},
    {"grey and alpha 16 bits", PNG_COLOR_TYPE_GRAY_ALPHA, 16},
    {"palette 1 bit", PNG_COLOR_TYPE_PALETTE, 1},
    {"palette 4 bits", PNG_COLOR_TYPE_PALETTE, 4},
    {"palette 8 bits", PNG_COLOR_TYPE_PALETTE, 8},
    {"palette 8 bits, transparency", PNG_COLOR_TYPE_PALETTE, 8, false, true},
    {"palette 2 bits, transparency, interlaced", PNG_COLOR_TYPE_PALETTE, 2, true, true},
    {"RGB 8 bits", PNG_COLOR_TYPE_RGB, 8},
    {"RGB 16 bits", PNG_COLOR_TYPE_RGB, 16},
    {"RGB 8 bits, transparent colour", PNG_COLOR_TYPE_RGB, 8, false, true},
    {"RGB 16 bits, transparent colour", PNG_COLOR_TYPE_RGB, 16, false, true},
    {"RGBA 8 bits", PNG_COLOR_TYPE_RGB_ALPHA, 8},
    {"RGBA 16 bits", PNG_COLOR_TYPE_RGB_ALPHA, 16},
    {"RGB 8 bits, interlaced", PNG_COLOR_TYPE_RGB, 8, true},
    {"RGBA 16 bits, interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 16, true},
    {"grey 16 bits, interlaced", PNG_COLOR_TYPE_GRAY, 16, true},
};

TEST(PngDecode, EveryKindDecodesToItsSamplesInBothLayouts) {
    for (const PngKind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        std::vector<std::vector<std::uint8_t>> rows;
        const std::vector<std::uint8_t> bytes = encodePng(kind, 37, 23, &rows);
        const auto stored = codecs::decodePng(bytes);
        ASSERT_TRUE(stored) << stored.error().message();
        const cv::Mat expected = expectedPixels(kind, rows, 37, PngChannels::asStored);
        EXPECT_TRUE(samePixels(*stored, expected)) << stored->type() << " vs " << expected.type();
        // Grey or BGR, as the raster read takes them, and 8-bit as it converts (divided by 257).
        const cv::Mat anyColour = expectedPixels(kind, rows, 37, PngChannels::greyOrBgr);
        const auto bgr = codecs::decodePng(bytes, {PngChannels::greyOrBgr});
        ASSERT_TRUE(bgr) << bgr.error().message();
        EXPECT_TRUE(samePixels(*bgr, anyColour)) << bgr->type() << " vs " << anyColour.type();
        cv::Mat eight = anyColour;
        if (anyColour.depth() == CV_16U) anyColour.convertTo(eight, CV_8U, 1.0 / 257.0);
        const auto bgr8 = codecs::decodePng(bytes, {PngChannels::greyOrBgr, 1, true});
        ASSERT_TRUE(bgr8) << bgr8.error().message();
        EXPECT_TRUE(samePixels(*bgr8, eight));
    }
}

TEST(PngDecode, AReducedReadAveragesBlocks) {
    for (const PngKind& kind : {kKinds[4], kKinds[13], kKinds[18], kKinds[19]}) {
        SCOPED_TRACE(kind.name);
        std::vector<std::vector<std::uint8_t>> rows;
        const std::vector<std::uint8_t> bytes = encodePng(kind, 37, 23, &rows);
        const cv::Mat full = expectedPixels(kind, rows, 37, PngChannels::greyOrBgr);
        for (const int reduction : {2, 4, 8}) {
            SCOPED_TRACE(reduction);
            const auto reduced = codecs::decodePng(bytes, {PngChannels::greyOrBgr, reduction});
            ASSERT_TRUE(reduced) << reduced.error().message();
            ASSERT_EQ(reduced->size(), cv::Size(37 / reduction, 23 / reduction));
            // Whole blocks only; the rows and columns past the last one are left out.
            cv::Mat blocks;
            cv::resize(full(cv::Rect(0, 0, 37 / reduction * reduction, 23 / reduction * reduction)), blocks,
                       reduced->size(), 0, 0, cv::INTER_AREA);
            EXPECT_LE(cv::norm(*reduced, blocks, cv::NORM_INF), 1.0);
        }
    }
}

TEST(PngDecode, DamagedOrForeignBytesAreErrorsThatSaySo) {
    const std::vector<std::uint8_t> png = encodePng(kKinds[13], 40, 30);
    for (const std::size_t keep : {std::size_t{40}, png.size() / 2, png.size() - 13}) {
        SCOPED_TRACE(keep);
        const auto cut = codecs::decodePng({png.data(), keep}, {}, "cut.png");
        ASSERT_FALSE(cut);
        EXPECT_EQ(cut.error().value(), 400);
        EXPECT_NE(cut.error().message().find("cut.png"), std::string::npos) << cut.error().message();
    }
    std::vector<std::uint8_t> bent = png;
    bent[bent.size() / 2] ^= 0x55; // a damaged compressed row: libpng's CRC or inflate complains
    const auto damaged = codecs::decodePng(bent, {}, "bent.png");
    ASSERT_FALSE(damaged);
    EXPECT_EQ(damaged.error().value(), 400);
    std::vector<uchar> jpeg;
    ASSERT_TRUE(cv::imencode(".jpg", cv::Mat(8, 8, CV_8UC3, cv::Scalar::all(5)), jpeg));
    const auto foreign = codecs::decodePng(jpeg);
    ASSERT_FALSE(foreign);
    EXPECT_EQ(foreign.error().value(), 300);
    EXPECT_EQ(codecs::readPngFile("/nonexistent/folder/image.png").error().value(), 602);
}

// Only the header (and an empty IDAT): a PNG that declares `width` × `height` RGBA samples of 16 bits.
std::vector<std::uint8_t> headerOnlyPng(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (const std::uint32_t side : {width, height}) {
        for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(side >> shift));
    }
    bytes.insert(bytes.end(), {16, PNG_COLOR_TYPE_RGB_ALPHA, 0, 0, 0});
    const std::uint32_t crc = static_cast<std::uint32_t>(::crc32(0, bytes.data() + 12, 17));
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(crc >> shift));
    // An empty IDAT: the decoder reads up to it before it allocates.
    const std::uint8_t idat[] = {0, 0, 0, 0, 'I', 'D', 'A', 'T'};
    bytes.insert(bytes.end(), std::begin(idat), std::end(idat));
    const std::uint32_t idatCrc = static_cast<std::uint32_t>(::crc32(0, idat + 4, 4));
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(idatCrc >> shift));
    return bytes;
}

// A look-up image declaring 65,536 a side (its pixels would take 34 GB) is refused before anything
// is allocated, with its size (the memory budget's cases run under an address-space limit, in
// DecodeBudgetTest).
TEST(PngDecode, SizesPastThePixelLimitAreRefusedWithTheirSize) {
    const auto huge = codecs::decodePng(headerOnlyPng(65536, 65536), {}, "lut.png");
    ASSERT_FALSE(huge);
    EXPECT_EQ(huge.error().value(), 300);
    EXPECT_NE(huge.error().message().find("65536 x 65536 pixels"), std::string::npos) << huge.error().message();
    EXPECT_NE(huge.error().message().find("lut.png"), std::string::npos) << huge.error().message();
}

} // namespace
} // namespace lumivant
