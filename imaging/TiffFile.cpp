/*
 * Reads TIFF files into OpenCV images, reads their declared size, and writes 8-bit images as LZW
 * TIFFs. A read first gathers the tags into a layout, which decides between three ways to decode:
 * row by row, by bands of strips or tiles, or through libtiff's RGBA image. Each way fills the
 * kept rows from the top down and commits them one by one; blocks that fail are noted and the read
 * goes on. Turning by the orientation and converting inks to BGR come last, on the whole image.
 * Memory is reserved before the large buffers are made.
 */
#include "imaging/TiffFile.h"

#include "app/Log.h"
#include "imaging/CmykPixels.h"
#include "imaging/DecodeBudget.h"
#include "imaging/DecodedRows.h"
#include "imaging/ExifOrientation.h"
#include "imaging/TiffHandle.h"

#include <fmt/format.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace lumivant {

namespace {

// The tags that steer a read, with values that stand when a tag is absent. For strips the block is
// as wide as the image, so the same loops serve strips and tiles.
struct Layout {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t bits = 1;
    std::uint16_t samples = 1;
    std::uint16_t photometric = 0;
    std::uint16_t format = SAMPLEFORMAT_UINT;
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    std::uint16_t orientation = ORIENTATION_TOPLEFT;
    std::uint16_t compression = COMPRESSION_NONE;
    bool tiled = false;
    std::uint32_t blockWidth = 0;  // a tile's, or the image's width for strips
    std::uint32_t blockHeight = 0; // a tile's, or the rows of a strip
    std::uint16_t extraSample = EXTRASAMPLE_UNSPECIFIED;
    std::uint16_t inkSet = INKSET_CMYK;

    // Cyan, magenta, yellow and black inks (and perhaps extra samples after them).
    bool cmyk() const { return photometric == PHOTOMETRIC_SEPARATED && inkSet == INKSET_CMYK && samples >= 4; }
};

Layout layoutOf(TIFF* tiff) {
    Layout l;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &l.width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &l.height);
    l.bits = tiffFieldOr<std::uint16_t>(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    l.samples = tiffFieldOr<std::uint16_t>(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    // Without the tag the value is 0xffff, which matches none of the kinds tested here, so such a
    // file is neither grey nor CMYK and is left to the RGBA image.
    l.photometric = tiffFieldOr<std::uint16_t>(tiff, TIFFTAG_PHOTOMETRIC, 0xffff);
    l.format = tiffFieldOr<std::uint16_t>(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
    l.planar = tiffFieldOr<std::uint16_t>(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    l.orientation = tiffFieldOr<std::uint16_t>(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    l.compression = tiffFieldOr<std::uint16_t>(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    l.inkSet = tiffFieldOr<std::uint16_t>(tiff, TIFFTAG_INKSET, INKSET_CMYK);
    l.tiled = TIFFIsTiled(tiff) != 0;
    if (l.tiled) {
        l.blockWidth = tiffFieldOr<std::uint32_t>(tiff, TIFFTAG_TILEWIDTH, 0);
        l.blockHeight = tiffFieldOr<std::uint32_t>(tiff, TIFFTAG_TILELENGTH, 0);
    } else {
        l.blockWidth = l.width;
        l.blockHeight = tiffFieldOr<std::uint32_t>(tiff, TIFFTAG_ROWSPERSTRIP, l.height);
    }
    if (l.blockWidth == 0) l.blockWidth = l.width;
    // The rows of a strip may be declared far above the image's height, as 0xffffffff is when the
    // whole image is one strip. Cutting them keeps the band buffers to the image's size, and
    // replacing 0 keeps the loops that step by a block moving.
    if (l.blockHeight == 0 || l.blockHeight > l.height) l.blockHeight = l.height;
    std::uint16_t extraCount = 0;
    std::uint16_t* extra = nullptr;
    // The array belongs to libtiff, so only a value is copied out. The first extra sample alone is
    // looked at: in an RGB file of four samples it is the alpha.
    if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) == 1 && extraCount > 0) {
        l.extraSample = extra[0];
    }
    return l;
}

// Samples of more than 8 bits are read as stored only in these layouts;
// everything else goes through libtiff's 8-bit RGBA image.
bool storedSamples(const Layout& l) {
    // RGB with unassociated alpha is left out of the plain layouts because libtiff's RGBA image
    // multiplies the colours by the alpha, so the stored samples would give other pixels.
    if (l.bits <= 8) {
        // 8-bit layouts whose RGBA image is their samples as they stand: read as stored, row by row.
        const bool plainColour = l.photometric == PHOTOMETRIC_RGB && (l.samples == 3 || l.samples == 4) &&
                                 !(l.samples == 4 && l.extraSample == EXTRASAMPLE_UNASSALPHA);
        const bool plainGrey = l.photometric == PHOTOMETRIC_MINISBLACK && l.samples == 1;
        return l.bits == 8 && (plainColour || plainGrey) && l.orientation == ORIENTATION_TOPLEFT &&
               l.format == SAMPLEFORMAT_UINT && l.compression != COMPRESSION_JPEG &&
               l.compression != COMPRESSION_OJPEG && (l.planar == PLANARCONFIG_CONTIG || l.samples == 1);
    }
    // This looks at the kind and number of samples only. Whether the bit depth can be held is
    // settled later by fileDepthOf, which refuses 12 bits, for example.
    return (l.photometric == PHOTOMETRIC_RGB || l.photometric == PHOTOMETRIC_MINISBLACK) &&
           (l.samples == 1 || l.samples == 3 || l.samples == 4);
}

// The embedded ICC profile's bytes; empty when there is none.
std::vector<std::uint8_t> iccProfileOf(TIFF* tiff) {
    std::uint32_t length = 0;
    void* data = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &length, &data) != 1 || data == nullptr) return {};
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // Copied, because the memory is libtiff's and goes when the file is closed.
    return {bytes, bytes + length};
}

// Builds the message from libtiff's own reason where the handle has one, else from the given text.
// It leaves the handle's error in place, so a caller that reads on must clear it afterwards.
Error failure(const std::string& path, const std::string& where, const TiffHandle& handle, const char* otherwise) {
    return Error(error_code::io_failed, fmt::format("Image decoder failed: {}: {}{}", path, where,
                                                    handle.error().empty() ? otherwise : handle.error()));
}

// One row of file samples (red first, or grey, or inks) into the kept row: BGR, grey or the four
// inks, 8 bits when asked.
void keepRow(const cv::Mat& fileRow, int fileSamples, cv::Mat keptRow) {
    // The kept row is a header over memory that belongs to the caller. The last step has to match
    // its size and type exactly, or OpenCV would allocate a new buffer and the result would never
    // reach the image.
    cv::Mat ordered;
    const int keptChannels = keptRow.channels();
    if (fileSamples == keptChannels && (keptChannels == 1 || keptChannels == 4)) {
        ordered = fileRow;
    } else if (keptChannels == 4) { // inks and extra samples: the inks
        // mixChannels does not allocate its target, so it is created first. The pairs copy
        // channels 0 to 3 onto themselves; a fifth sample and those after it are dropped.
        ordered.create(fileRow.size(), CV_MAKETYPE(fileRow.depth(), 4));
        const int pairs[] = {0, 0, 1, 1, 2, 2, 3, 3};
        cv::mixChannels(&fileRow, 1, &ordered, 1, pairs, 4);
    } else if (keptChannels == 1) {
        cv::extractChannel(fileRow, ordered, 0);
    } else if (fileSamples == 1) {
        cv::cvtColor(fileRow, ordered, cv::COLOR_GRAY2BGR);
    } else if (fileSamples == 3) {
        cv::cvtColor(fileRow, ordered, cv::COLOR_RGB2BGR);
    } else if (fileSamples == 4) {
        cv::cvtColor(fileRow, ordered, cv::COLOR_RGBA2BGR);
    } else { // grey and alpha read as colour: the grey sample
        cv::Mat grey;
        cv::extractChannel(fileRow, grey, 0);
        cv::cvtColor(grey, ordered, cv::COLOR_GRAY2BGR);
    }
    if (ordered.depth() != keptRow.depth()) {
        // Only 16-bit samples kept as 8 bits get here. Dividing by 257 maps the full range
        // exactly, as 65535 / 257 = 255 and 32896 / 257 = 128.
        ordered.convertTo(keptRow, keptRow.depth(), 1.0 / 257.0);
    } else {
        ordered.copyTo(keptRow);
    }
}

// One decoding run over an open file. It borrows the path, handle, layout and rows, so they must
// outlive it. Just one of scanlines, bands and rgba is called: false means that the error is set,
// while true may still come with entries in the damage list.
struct Reader {
    const std::string& path;
    TiffHandle& handle;
    const Layout& layout;
    DecodedRows& rows;
    int fileDepth;
    int keptType;
    Error error;
    std::vector<std::string> damaged; // the reasons of strips or tiles shown as far as they decoded

    // A header of the image's full width over the row's own memory, without a copy; what is
    // written to it still has to be committed.
    cv::Mat kept(int y) const { return cv::Mat(1, static_cast<int>(layout.width), keptType, rows.row(y)); }

    // Interleaved strips, row by row: libtiff decodes each strip as the rows are asked for.
    bool scanlines() {
        TIFF* tiff = handle.get();
        cv::Mat fileRow(1, static_cast<int>(layout.width), CV_MAKETYPE(fileDepth, layout.samples));
        // libtiff writes a whole scanline of its own reckoning into the buffer, so a different
        // size would overrun the row or leave part of it unset. 100 pixels of three 16-bit samples
        // must come to 600 bytes on both sides.
        if (static_cast<std::size_t>(TIFFScanlineSize(tiff)) != fileRow.total() * fileRow.elemSize()) {
            error = Error(error_code::not_supported_format, "Unsupported TIFF sample layout: " + path);
            return false;
        }
        // The rows of a damaged strip from the first that does not decode are black (libtiff
        // would decode the strip again from its start for each of them, to fail at the same
        // place) and the strip is named once; a file of which no row decodes is an error.
        const std::uint32_t strips = TIFFNumberOfStrips(tiff);
        // The number of strips is one past the last index, so at first no row matches. With 200
        // rows in strips of 64 there are 4 strips; if row 130 fails, strip 2 is marked, rows 131
        // to 191 are black without a read, and row 192 is read again as the start of strip 3.
        std::uint32_t lastDamaged = strips;
        std::uint32_t rowsRead = 0;
        for (std::uint32_t y = 0; y < layout.height; ++y) {
            if (y / layout.blockHeight == lastDamaged) {
                fileRow.setTo(cv::Scalar::all(0));
            } else if (TIFFReadScanline(tiff, fileRow.data, y, 0) == 1) {
                ++rowsRead;
            } else {
                const std::uint32_t strip = y / layout.blockHeight;
                const std::string where = fmt::format("strip {} of {}: ", strip + 1, strips);
                if (strip != lastDamaged) {
                    damaged.push_back(failure(path, where, handle, "cannot be read").message());
                    lastDamaged = strip;
                }
                // Otherwise the reason of this strip would be reported again for a later one.
                handle.forgetError();
                fileRow.setTo(cv::Scalar::all(0));
            }
            // Black rows are kept and committed like the others, so that every row of the image is
            // handed on, in order.
            keepRow(fileRow, layout.samples, kept(static_cast<int>(y)));
            rows.commit(static_cast<int>(y));
        }
        if (rowsRead == 0) {
            error = Error(error_code::io_failed, damaged.empty() ? "Image cannot be decoded: " + path : damaged.front());
            return false;
        }
        return true;
    }

    // Planar files and tiles: one band of strips or tiles at a time, each plane into its place.
    bool bands() {
        TIFF* tiff = handle.get();
        // In a planar file a block holds one sample per pixel of a single plane: RGB gives 3
        // planes of 1 sample. An interleaved file has 1 plane with all its samples together.
        const int planes = layout.planar == PLANARCONFIG_SEPARATE ? layout.samples : 1;
        const int perBlock = layout.planar == PLANARCONFIG_SEPARATE ? 1 : layout.samples;
        std::uint32_t blocksRead = 0;
        const cv::Mat blockTemplate(static_cast<int>(layout.blockHeight), static_cast<int>(layout.blockWidth),
                                    CV_MAKETYPE(fileDepth, perBlock));
        cv::Mat block = blockTemplate.clone();
        // This size is passed to libtiff as the limit of what it may write into the block.
        const std::size_t blockBytes = block.total() * block.elemSize();
        cv::Mat band(static_cast<int>(layout.blockHeight), static_cast<int>(layout.width),
                     CV_MAKETYPE(fileDepth, layout.samples));
        const std::uint32_t blocks = layout.tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
        for (std::uint32_t top = 0; top < layout.height; top += layout.blockHeight) {
            const int bandRows = static_cast<int>(std::min(layout.blockHeight, layout.height - top));
            for (std::uint32_t left = 0; left < layout.width; left += layout.blockWidth) {
                // Blocks at the right and bottom edges reach beyond the image. At a width of 1000
                // with tiles of 256 the last one starts at 768 and gives 232 columns; strips are
                // as wide as the image and take one turn.
                const int columns = static_cast<int>(std::min(layout.blockWidth, layout.width - left));
                for (int plane = 0; plane < planes; ++plane) {
                    // The plane is part of the index, since in a planar file each plane has its
                    // own run of blocks.
                    const std::uint32_t index = layout.tiled ? TIFFComputeTile(tiff, left, top, 0, static_cast<std::uint16_t>(plane))
                                                             : TIFFComputeStrip(tiff, top, static_cast<std::uint16_t>(plane));
                    const tmsize_t got = layout.tiled
                                             ? TIFFReadEncodedTile(tiff, index, block.data, static_cast<tmsize_t>(blockBytes))
                                             : TIFFReadEncodedStrip(tiff, index, block.data, static_cast<tmsize_t>(blockBytes));
                    if (got < 0) { // left blank, not holding what the decoder made of it or the last block's samples
                        noteDamage(index, blocks);
                        block.setTo(cv::Scalar::all(0));
                    } else {
                        ++blocksRead;
                    }
                    const cv::Mat from = block(cv::Rect(0, 0, columns, bandRows));
                    // A view into the band: the source has the same size and type, so the copy
                    // lands in the band itself.
                    cv::Mat into = band(cv::Rect(static_cast<int>(left), 0, columns, bandRows));
                    if (planes == 1) {
                        from.copyTo(into);
                    } else {
                        // Puts the block's single channel into the plane's place and leaves the
                        // other channels alone, so the band's pixels are complete only after the
                        // last plane.
                        const int pair[] = {0, plane};
                        cv::mixChannels(&from, 1, &into, 1, pair, 1);
                    }
                }
            }
            // Rows can be converted only now, when every block across the width and every plane is
            // in the band.
            for (int r = 0; r < bandRows; ++r) {
                keepRow(band.row(r), layout.samples, kept(static_cast<int>(top) + r));
                rows.commit(static_cast<int>(top) + r);
            }
        }
        return anyDecoded(blocksRead);
    }

    // Everything of 8 bits or fewer that is not plain samples: libtiff's RGBA image, one band of
    // strips or tiles at a time, rows in the file's order (the orientation is applied after).
    bool rgba() {
        TIFF* tiff = handle.get();
        char why[1024] = {};
        TIFFRGBAImage image;
        // Damaged data is decoded as far as it goes.
        if (TIFFRGBAImageOK(tiff, why) == 0 || TIFFRGBAImageBegin(&image, tiff, 0, why) == 0) {
            // libtiff puts its reason into the text buffer. If the start fails there is no image
            // to end, so this way out skips TIFFRGBAImageEnd.
            error = Error(error_code::not_supported_format, fmt::format("Unsupported TIFF layout: {}: {}", path, why));
            return false;
        }
        // Asked for the file's own orientation, libtiff flips nothing.
        image.req_orientation = layout.orientation;
        const int channels = CV_MAT_CN(keptType);
        // Holds one band at four bytes per pixel. The product is taken in size_t, as two 32-bit
        // factors could overflow.
        std::vector<std::uint32_t> buffer(std::size_t{layout.width} * layout.blockHeight);
        std::uint32_t bandsRead = 0;
        for (std::uint32_t y = 0; y < layout.height; y += layout.blockHeight) {
            const std::uint32_t bandRows = std::min(layout.blockHeight, layout.height - y);
            // The offset selects the band, so one started image serves all the calls, each asking
            // for the next rows.
            image.row_offset = static_cast<int>(y);
            image.col_offset = 0;
            // libtiff goes past blocks that do not decode (left as decoded, and said through the
            // handle's error) but gives up on a band whose block cannot be read at all: that band is
            // left blank. A band with a block that did not decode is damaged either way.
            std::fill(buffer.begin(), buffer.end(), 0u);
            const bool got = TIFFRGBAImageGet(&image, buffer.data(), layout.width, bandRows) != 0;
            // A band with any reported error is shown but not counted as read. If that holds for
            // every band, the file ends as an error.
            if (!got || !handle.error().empty()) {
                const std::uint32_t blocks = layout.tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
                // Gives the first block of the band, since the call does not say which one failed.
                // At a width of 1000 with tiles of 256 there are 4 across, so a band at row 512
                // gives 2 * 4 = 8, named as tile 9.
                const std::uint32_t index = y / layout.blockHeight * (layout.tiled ? (layout.width + layout.blockWidth - 1) / layout.blockWidth : 1);
                noteDamage(index, blocks);
                if (!got) {
                    std::fill(buffer.begin(), buffer.end(), 0u);
                }
            } else {
                ++bandsRead;
            }
            for (std::uint32_t r = 0; r < bandRows; ++r) {
                // libtiff packs red into the lowest byte of each pixel, so on a little-endian host
                // the bytes run red, green, blue, alpha. The alpha is not used.
                const auto* in = reinterpret_cast<const std::uint8_t*>(buffer.data() + std::size_t{r} * layout.width);
                auto* out = static_cast<std::uint8_t*>(rows.row(static_cast<int>(y + r)));
                for (std::uint32_t c = 0; c < layout.width; ++c, in += 4) {
                    // Colour only swaps red and blue. For grey the three weights add up to 16384,
                    // which is 1 in this fixed point, and 8192 rounds to nearest; a pixel with
                    // equal samples thus keeps its value, 255 staying 255.
                    if (channels == 3) {
                        out[3 * c] = in[2];
                        out[3 * c + 1] = in[1];
                        out[3 * c + 2] = in[0];
                    } else {
                        // Weights in 14-bit fixed point.
                        out[c] = static_cast<std::uint8_t>((in[2] * 1868 + in[1] * 9617 + in[0] * 4899 + 8192) >> 14);
                    }
                }
                rows.commit(static_cast<int>(y + r));
            }
        }
        // Frees what TIFFRGBAImageBegin allocated; the handle stays open, as the layout's block
        // kind and any profile are still wanted.
        TIFFRGBAImageEnd(&image);
        return anyDecoded(bandsRead);
    }

    // A strip or tile that does not decode is named once and shown blank; libtiff's reason is
    // taken with it, so the next block's read starts without it.
    void noteDamage(std::uint32_t index, std::uint32_t blocks) {
        const std::string where = fmt::format("{} {} of {}: ", blockKind(), index + 1, blocks);
        // The message has to be built before the error is cleared, because it takes libtiff's
        // reason from the handle.
        damaged.push_back(failure(path, where, handle, "cannot be read").message());
        handle.forgetError();
    }

    // A file of which nothing decodes is an error, named by its first damaged block.
    bool anyDecoded(std::uint32_t blocksRead) {
        // Counts blocks or bands, depending on the caller; one that decoded is enough for the
        // image to be shown.
        if (blocksRead > 0) return true;
        error = Error(error_code::io_failed, damaged.empty() ? "Image cannot be decoded: " + path : damaged.front());
        return false;
    }

    const char* blockKind() const { return layout.tiled ? "tile" : "strip"; }
};

// The OpenCV depth that holds the file's samples as they are, or -1 when there is none here, as
// for 32-bit integers. It is asked only for layouts read as stored.
int fileDepthOf(const Layout& l) {
    if (l.bits == 16) return CV_16U;
    if (l.bits == 32 && l.format == SAMPLEFORMAT_IEEEFP) return CV_32F;
    if (l.bits == 64 && l.format == SAMPLEFORMAT_IEEEFP) return CV_64F;
    if (l.bits == 8) return CV_8U;
    return -1;
}

} // namespace

// Decodes the first image of the file. Damage in some blocks is still a success, told through the
// log and the notes; the notes may be null and are written only when an image is returned.
// Exceptions from the decoding become an error value.
std::expected<cv::Mat, Error> readTiffFile(const std::string& path, const TiffRead& read, DecodeNotes* notes) {
    try {
        TiffHandle handle(path, "r");
        if (handle.get() == nullptr) {
            return std::unexpected(Error(error_code::io_failed,
                                         fmt::format("Image decoder failed: {}: {}", path,
                                                     handle.error().empty() ? "cannot be opened" : handle.error())));
        }
        if (const std::string damage = handle.blockTableDamage(); !damage.empty()) {
            return std::unexpected(
                Error(error_code::io_failed, fmt::format("Image decoder failed: {}: {}", path, damage)));
        }
        const Layout layout = layoutOf(handle.get());
        // Files of inks are sorted out here because CMYK skips the check of stored layouts below,
        // so this is what limits it to unsigned samples of 8 or 16 bits.
        if (layout.photometric == PHOTOMETRIC_SEPARATED &&
            (!layout.cmyk() || (layout.bits != 8 && layout.bits != 16) || layout.format != SAMPLEFORMAT_UINT)) {
            return std::unexpected(Error(
                error_code::not_supported_format,
                fmt::format("TIFF images of {} inks of {} bits are not supported (CMYK of 8 or 16 bits is): {}",
                            layout.samples, layout.bits, path)));
        }
        // A missing size tag also leaves 0. The readers divide by the block height, which would
        // then be 0 as well, so this has to come before them.
        if (layout.width == 0 || layout.height == 0) {
            return std::unexpected(Error(error_code::parse_failed, "Image cannot be decoded: " + path));
        }
        const bool stored = layout.cmyk() || storedSamples(layout);
        // The RGBA image delivers 8-bit samples whatever the file holds, so its depth is fixed.
        const int fileDepth = stored ? fileDepthOf(layout) : CV_8U;
        if (fileDepth < 0) {
            return std::unexpected(Error(error_code::not_supported_format,
                                         fmt::format("TIFF samples of {} bits ({}) are not supported: {}", layout.bits,
                                                     layout.format == SAMPLEFORMAT_IEEEFP ? "float" : "integer", path)));
        }
        // One grey channel for grey files, else BGR.
        const bool grey = stored ? layout.photometric == PHOTOMETRIC_MINISBLACK : layout.photometric <= PHOTOMETRIC_MINISBLACK;
        // On the RGBA way both grey kinds, 0 for white as zero and 1 for black as zero, give one
        // channel, since libtiff has already turned the levels so that white is high. A palette
        // image, kind 3, becomes BGR.
        const int channels = layout.cmyk() ? 4 : grey ? 1 : 3;
        // The request for 8 bits affects 16-bit samples only; floating-point ones keep their
        // depth.
        const int keptDepth = read.eightBit && fileDepth == CV_16U ? CV_8U : fileDepth;
        const int keptType = CV_MAKETYPE(keptDepth, channels);
        const int reduction = std::max(1, read.reduction);
        // Inks are held with their BGR conversion.
        const std::uint64_t keptBytes = std::uint64_t{static_cast<unsigned>(DecodedRows::reducedSide(static_cast<int>(layout.width), reduction))} *
                                        static_cast<unsigned>(DecodedRows::reducedSide(static_cast<int>(layout.height), reduction)) *
                                        CV_ELEM_SIZE(keptType) * (layout.cmyk() ? 7 : 4) / 4;
        // With a single sample, planar and interleaved files are laid out alike, so both can be
        // read by scanline.
        const bool scanlines = stored && !layout.tiled && (layout.planar == PLANARCONFIG_CONTIG || layout.samples == 1);
        const std::uint64_t sampleBytes = static_cast<std::uint64_t>(stored ? CV_ELEM_SIZE1(fileDepth) : 1);
        // Working memory on top of the kept image: one block plus one band for stored samples, one
        // band of four-byte pixels for the RGBA image. With the latter, a width of 4000 and strips
        // of 16 rows take 4000 * 16 * 4 = 256000 bytes.
        const std::uint64_t bandBytes =
            scanlines ? 0
                      : stored ? std::uint64_t{layout.blockWidth} * layout.blockHeight * layout.samples * sampleBytes +
                                     std::uint64_t{layout.width} * layout.blockHeight * layout.samples * sampleBytes
                               : std::uint64_t{layout.width} * layout.blockHeight * 4;
        // For inks the kept bytes were raised by 7/4, to cover four ink samples and three BGR
        // ones: 7 bytes per kept pixel at 8 bits. The reservation is made before the rows are
        // allocated and, being declared earlier, is destroyed after them.
        const auto held = DecodeBudget::process().reserve(layout.width, layout.height, keptBytes + bandBytes, path);
        if (!held) {
            return std::unexpected(held.error());
        }
        DecodedRows rows(static_cast<int>(layout.width), static_cast<int>(layout.height), keptType, reduction);
        Reader reader{path, handle, layout, rows, fileDepth, keptType, {}, {}};
        bool done = false;
        if (!stored) {
            done = reader.rgba();
        } else {
            done = scanlines ? reader.scanlines() : reader.bands();
        }
        if (!done) return std::unexpected(reader.error);
        const std::string kind = reader.blockKind();
        // Reached only when something decoded; if nothing did, the error alone carries the reason.
        for (const std::string& why : reader.damaged) {
            log(levels::warning, "[Image Proc]", fmt::format("Damaged {}, shown as far as it decodes:", kind), why);
        }
        cv::Mat image = rows.take();
        // The three readers deliver rows in the file's order, so the turn is made once here, for
        // all of them.
        turnByExifOrientation(image, layout.orientation);
        if (layout.cmyk()) {
            // The profile is read from the handle, which is still open at this point.
            image = cmykToBgr(image, iccProfileOf(handle.get()), path);
        }
        // The damage text is set only when there is damage, so earlier text in the notes would
        // remain otherwise. Three bad strips give "3 strips do not decode (the first: ...)".
        if (notes != nullptr) {
            notes->fromCmyk = layout.cmyk();
            if (!reader.damaged.empty()) {
                notes->damage = fmt::format("{} {}s do not decode (the first: {})", reader.damaged.size(), kind,
                                            reader.damaged.front());
            }
        }
        return image;
    } catch (const std::exception& e) { // std::bad_alloc, cv::Exception from an allocation
        return std::unexpected(Error(error_code::io_failed, fmt::format("Image decoder failed: {}: {}", path, e.what())));
    }
}

// Reads the header without decoding any pixels.
std::expected<DeclaredSize, Error> readTiffSize(const std::string& path) {
    // Opened once by plain means, to tell a file that cannot be opened (not_found) from one whose
    // header cannot be read (parse_failed).
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        std::fclose(file);
    } else {
        return std::unexpected(Error(error_code::not_found, "Image file cannot be opened: " + path));
    }
    const TiffHandle handle(path, "r");
    std::uint32_t width = 0, height = 0;
    if (handle.get() == nullptr || TIFFGetField(handle.get(), TIFFTAG_IMAGEWIDTH, &width) != 1 ||
        TIFFGetField(handle.get(), TIFFTAG_IMAGELENGTH, &height) != 1) {
        return std::unexpected(Error(error_code::parse_failed,
                                     fmt::format("Image header cannot be read ({}): {}",
                                                 handle.error().empty() ? "TIFF without width and length" : handle.error(), path)));
    }
    // The sides as the file declares them; the orientation tag is not applied, so a quarter turn
    // would swap them in the decoded image.
    return DeclaredSize{width, height};
}

// Takes 8-bit BGR or grey. On false the error text is set, and whatever was already written to the
// descriptor stays there.
bool writeTiffFile(const cv::Mat& image, int fd, std::string& error) {
    if (image.empty() || (image.type() != CV_8UC3 && image.type() != CV_8UC1)) {
        error = "not an 8-bit BGR or grey image";
        return false;
    }
    const int channels = image.channels();
    // At 1000 BGR pixels a row has 3000 bytes, so a strip gets 8192 / 3000 = 2 rows. At 4000
    // pixels the division gives 0, which is raised to 1.
    const std::size_t rowBytes = static_cast<std::size_t>(image.cols) * channels;
    // About 8 KB a strip.
    const int rowsPerStrip = std::max(1, std::min(image.rows, static_cast<int>((1u << 13) / rowBytes)));
    TiffHandle handle(fd, "w");
    TIFF* tiff = handle.get();
    if (tiff == nullptr) {
        error = "cannot be opened: " + (handle.error().empty() ? std::string("libtiff refused it") : handle.error());
        return false;
    }
    // The chain stops at the first tag refused. The compression must be set before the predictor,
    // because the predictor tag belongs to the LZW codec and is unknown until that is chosen.
    const bool tagged = TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, image.cols) && TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, image.rows) &&
                        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8) && TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW) &&
                        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, channels > 1 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK) &&
                        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, channels) &&
                        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
                        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip) &&
                        TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT) &&
                        TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    if (!tagged) {
        error = "the encoder failed: " + handle.error();
        return false;
    }
    std::vector<std::uint8_t> row(rowBytes);
    for (int y = 0; y < image.rows; ++y) {
        if (channels == 3) {
            const std::uint8_t* in = image.ptr(y);
            for (int x = 0; x < image.cols; ++x) {
                // TIFF wants red first, so the outer two samples change places.
                row[3 * x] = in[3 * x + 2];
                row[3 * x + 1] = in[3 * x + 1];
                row[3 * x + 2] = in[3 * x];
            }
        } else {
            // Grey rows are copied as well, because the horizontal predictor works in the buffer
            // it is given and would alter the caller's image.
            std::copy_n(image.ptr(y), rowBytes, row.data());
        }
        if (TIFFWriteScanline(tiff, row.data(), static_cast<std::uint32_t>(y), 0) != 1) {
            error = "cannot be written: " + (handle.error().empty() ? std::string("libtiff refused a row") : handle.error());
            return false;
        }
    }
    // The directory comes after the rows, when the places of all strips are known. The result of
    // closing counts too, as an error there means the file is not complete.
    if (!TIFFWriteDirectory(tiff) || !handle.close()) {
        error = "cannot be written: " + (handle.error().empty() ? std::string("the directory") : handle.error());
        return false;
    }
    return true;
}

} // namespace lumivant
