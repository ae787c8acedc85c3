#include "imaging/TiffStrips.h"

#include "app/Log.h"
#include "imaging/DecodeBudget.h"
#include "imaging/TiffHandle.h"
#include "app/ParallelLoop.h"

#include <fmt/format.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <tiffio.h>

#include <algorithm>
#include <atomic>
#include <utility>
#include <cstdarg>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace lumivant {

namespace {

// Below this many bytes of pixels per run, another handle and thread cost more than they save.
constexpr std::uint64_t kBytesPerRun = 4u << 20;

// The first image's layout, when it is one decoded here.
struct StripLayout {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t rowsPerStrip = 0;
    std::uint32_t strips = 0;
    int bits = 0;    // per sample: 8 or 16
    int samples = 0; // 1, 3 or 4
    std::size_t rowBytes = 0;
};

bool takenLayout(TIFF* tiff, StripLayout& layout) {
    if (TIFFIsTiled(tiff)) return false;
    const auto bits = tiffFieldOr<std::uint16_t>(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    const auto samples = tiffFieldOr<std::uint16_t>(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    const auto format = tiffFieldOr<std::uint16_t>(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
    const auto planar = tiffFieldOr<std::uint16_t>(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    const auto orientation = tiffFieldOr<std::uint16_t>(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    const auto compression = tiffFieldOr<std::uint16_t>(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    std::uint16_t photometric = 0;
    if (TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) != 1) return false;
    if ((bits != 8 && bits != 16) || format != SAMPLEFORMAT_UINT || orientation != ORIENTATION_TOPLEFT) return false;
    if (planar != PLANARCONFIG_CONTIG && samples > 1) return false;
    // JPEG strips may hold YCbCr that the general decoder converts its own way.
    if (compression == COMPRESSION_JPEG || compression == COMPRESSION_OJPEG || !TIFFIsCODECConfigured(compression)) {
        return false;
    }
    const bool grey = photometric == PHOTOMETRIC_MINISBLACK && samples == 1;
    const bool colour = photometric == PHOTOMETRIC_RGB && (samples == 3 || samples == 4);
    if (!grey && !colour) return false;
    if (samples == 4 && bits == 8) {
        // The general decoder reads 8-bit samples through libtiff's RGBA image, which multiplies
        // colour by unassociated alpha; associated or unspecified extra samples are copied.
        std::uint16_t extraCount = 0;
        std::uint16_t* extra = nullptr;
        if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) == 1 && extraCount > 0 &&
            extra[0] == EXTRASAMPLE_UNASSALPHA) {
            return false;
        }
    }
    std::uint32_t width = 0, height = 0;
    if (TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) != 1 || TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height) != 1 ||
        width == 0 || height == 0) {
        return false;
    }
    const std::uint32_t rowsPerStrip = std::min(tiffFieldOr<std::uint32_t>(tiff, TIFFTAG_ROWSPERSTRIP, height), height);
    const std::uint32_t strips = TIFFNumberOfStrips(tiff);
    if (rowsPerStrip == 0 || strips != (height + rowsPerStrip - 1) / rowsPerStrip) return false;
    const tmsize_t rowBytes = TIFFScanlineSize(tiff);
    if (rowBytes != static_cast<tmsize_t>(std::uint64_t{width} * samples * bits / 8)) return false;
    layout = StripLayout{width, height, rowsPerStrip, strips, bits, samples, static_cast<std::size_t>(rowBytes)};
    return true;
}

// The rows of a damaged strip as the general reader shows them: each row that decodes, from the
// strip's first until one does not; that row and the rest of the strip black. A fresh handle, so
// the decoder starts at the strip's beginning, not where the failed whole-strip decode stopped.
void decodeRowsUntilDamage(const std::string& path, std::uint32_t top, cv::Mat rows) {
    rows.setTo(cv::Scalar::all(0));
    const TiffHandle handle(path, "rm");
    if (handle.get() == nullptr) return;
    for (int r = 0; r < rows.rows; ++r) {
        if (TIFFReadScanline(handle.get(), rows.ptr(r), top + static_cast<std::uint32_t>(r), 0) != 1) {
            rows.row(r).setTo(cv::Scalar::all(0)); // what the failed row's decode wrote
            return;
        }
    }
}

// The samples of one strip, as the file orders them, to the image's BGR (or grey) rows in place
// or from `staging` (four samples).
void toImageOrder(const StripLayout& layout, cv::Mat rows, const cv::Mat& staging) {
    if (layout.samples == 3) {
        cv::cvtColor(rows, rows, cv::COLOR_RGB2BGR);
    } else if (layout.samples == 4) {
        cv::cvtColor(staging, rows, cv::COLOR_RGBA2BGR);
    }
}

} // namespace

std::expected<cv::Mat, Error> readTiffStrips(const std::string& path, int parts, DecodeNotes* notes) {
    StripLayout layout;
    {
        const TiffHandle first(path, "rm");
        if (const std::string damage = first.blockTableDamage(); !damage.empty()) {
            return std::unexpected(Error(error_code::io_failed, fmt::format("Image decoder failed: {}: {}", path, damage)));
        }
        if (first.get() == nullptr || !takenLayout(first.get(), layout)) {
            return cv::Mat(); // the general decoder reads it, or tells why it cannot
        }
    }
    // An image too large to hold here with its 8-bit copy goes to the general decoder, which
    // converts row by row (or refuses it, naming its size).
    const std::uint64_t pixelBytes = std::uint64_t{static_cast<unsigned>(layout.bits / 8)} * (layout.samples == 1 ? 1 : 3);
    const auto held = DecodeBudget::process().reserve(layout.width, layout.height,
                                                      std::uint64_t{layout.width} * layout.height * 2 * pixelBytes, path);
    if (!held) {
        return cv::Mat();
    }
    const int depth = layout.bits == 16 ? CV_16U : CV_8U;
    cv::Mat image(static_cast<int>(layout.height), static_cast<int>(layout.width),
                  CV_MAKETYPE(depth, layout.samples == 1 ? 1 : 3));
    if (parts <= 0) {
        const std::uint64_t bytes = std::uint64_t{layout.rowBytes} * layout.height;
        parts = static_cast<int>(std::clamp<std::uint64_t>(bytes / kBytesPerRun, 1,
                                                           static_cast<std::uint64_t>(parallel_loop_threads())));
    }
    parts = std::clamp<int>(parts, 1, static_cast<int>(layout.strips));

    // The first strip that failed, with its reason; the image is then thrown away. A strip that
    // is all in the file but does not decode is damaged: its rows are shown up to the first that
    // does not decode, the rest black, and the image is kept, as the general reader keeps it.
    std::mutex failureLock;
    std::uint32_t failedStrip = layout.strips;
    std::string failure;
    std::vector<std::pair<std::uint32_t, std::string>> damaged;
    const auto fail = [&](std::uint32_t strip, std::string why) {
        const std::lock_guard lock(failureLock);
        if (strip < failedStrip) {
            failedStrip = strip;
            failure = std::move(why);
        }
    };
    std::atomic<std::uint32_t> decoded{0};
    const auto damage = [&](std::uint32_t strip, std::string why) {
        const std::lock_guard lock(failureLock);
        damaged.emplace_back(strip, std::move(why));
    };

    parallel_for(
        0, parts,
        [&](int firstPart, int endPart) {
            for (int part = firstPart; part < endPart; ++part) {
                const std::uint32_t begin = static_cast<std::uint32_t>(std::uint64_t{layout.strips} * part / parts);
                const std::uint32_t end = static_cast<std::uint32_t>(std::uint64_t{layout.strips} * (part + 1) / parts);
                try {
                    TiffHandle handle(path, "rm");
                    if (handle.get() == nullptr) {
                        fail(begin, handle.error().empty() ? "cannot be opened" : handle.error());
                        continue;
                    }
                    cv::Mat staging;
                    for (std::uint32_t strip = begin; strip < end; ++strip) {
                        const std::uint32_t top = strip * layout.rowsPerStrip;
                        const int rows = static_cast<int>(std::min(layout.rowsPerStrip, layout.height - top));
                        cv::Mat target = image.rowRange(static_cast<int>(top), static_cast<int>(top) + rows);
                        if (layout.samples == 4) {
                            staging.create(rows, static_cast<int>(layout.width), CV_MAKETYPE(depth, 4));
                        }
                        void* into = layout.samples == 4 ? staging.data : target.data;
                        const tmsize_t wanted = static_cast<tmsize_t>(layout.rowBytes * static_cast<std::size_t>(rows));
                        const tmsize_t got = TIFFReadEncodedStrip(handle.get(), strip, into, wanted);
                        if (got != wanted) {
                            const std::string why =
                                !handle.error().empty()
                                    ? handle.error()
                                    : fmt::format("{} of {} bytes decoded", std::max<tmsize_t>(got, 0), wanted);
                            if (got < 0 && handle.error().empty()) {
                                fail(strip, why); // nothing decoded, nothing said: not a damaged band
                                break;
                            }
                            damage(strip, why);
                            handle.forgetError();
                            // What the failed decode left in the band is not defined.
                            decodeRowsUntilDamage(path, top, layout.samples == 4 ? staging : target);
                        } else {
                            ++decoded;
                        }
                        toImageOrder(layout, target, staging);
                    }
                } catch (const std::exception& e) { // std::bad_alloc, cv::Exception
                    fail(begin, e.what());
                }
            }
        },
        parts);

    if (failedStrip < layout.strips) {
        return std::unexpected(Error(error_code::io_failed, fmt::format("Image decoder failed: {}: strip {} of {}: {}",
                                                                        path, failedStrip + 1, layout.strips, failure)));
    }
    std::sort(damaged.begin(), damaged.end());
    if (decoded == 0 && !damaged.empty()) { // nothing to show
        return std::unexpected(Error(error_code::io_failed,
                                     fmt::format("Image decoder failed: {}: strip {} of {}: {}", path,
                                                 damaged.front().first + 1, layout.strips, damaged.front().second)));
    }
    for (const auto& [strip, why] : damaged) {
        log(levels::warning, "[Image Proc]", "Damaged strip, shown as far as it decodes:", path,
            fmt::format("strip {} of {}: {}", strip + 1, layout.strips, why));
    }
    if (notes != nullptr && !damaged.empty()) {
        notes->damage = fmt::format("{} of {} strips do not decode (the first: strip {}: {})", damaged.size(),
                                    layout.strips, damaged.front().first + 1, damaged.front().second);
    }
    return image;
}

} // namespace lumivant
