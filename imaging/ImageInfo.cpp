/*
 * Opens a file with Exiv2 to find its pixel size and whether an iPhone took it, or to copy out its
 * ICC profile. The two public functions share no state, and each opens the file anew. The size
 * reader is split in two: an inner function that may throw, and an outer one that turns exceptions
 * into a log line and an empty result.
 */
#include "imaging/ImageInfo.h"

#include "app/Log.h"

#include <exiv2/exiv2.hpp>

#include <cstring>
#include <exception>

namespace lumivant {

namespace {
constexpr const char* kBrowserTag = "[Browser]";
constexpr const char* kMetaTag = "[Meta]";

std::optional<ImageInfo> readImageInfoUnguarded(const std::string& path) {
    ImageInfo info;
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path);
    if (image.get() == nullptr) {
        log(levels::warning, kBrowserTag, "Unable to open image file:", path);
        return std::nullopt;
    }
    // The Exif data and the pixel size are filled in by this call, so it must come before they are
    // asked for.
    image->readMetadata();
    const Exiv2::ExifData& exif = image->exifData();
    info.width = image->pixelWidth();
    info.height = image->pixelHeight();

    // When the image itself reports no size, the Exif tags stand in, but only as a pair: one tag
    // alone changes nothing.
    if ((info.width <= 0 || info.height <= 0) && !exif.empty()) {
        const auto widthTag = exif.findKey(Exiv2::ExifKey("Exif.Image.ImageWidth"));
        const auto lengthTag = exif.findKey(Exiv2::ExifKey("Exif.Image.ImageLength"));
        if (widthTag != exif.end() && lengthTag != exif.end()) {
            info.width = static_cast<std::int32_t>(widthTag->toLong(0));
            info.height = static_cast<std::int32_t>(lengthTag->toLong(0));
        }
    }
    // Checked again because the tags may hold zero or negative numbers too.
    if (info.width <= 0 || info.height <= 0) {
        log(levels::warning, kBrowserTag, "Could not determine image dimensions for:", path);
        return std::nullopt;
    }
    // A file without Exif data is still a success: it has its size, and isIPhone stays false.
    if (exif.empty()) {
        return info;
    }
    const auto make = exif.findKey(Exiv2::ExifKey("Exif.Image.Make"));
    // The make must match exactly while the model needs only to contain the word, so "iPhone 12
    // Pro" counts and an Apple "iPad" does not.
    if (make != exif.end() && make->toString() == "Apple") {
        const auto model = exif.findKey(Exiv2::ExifKey("Exif.Image.Model"));
        if (model != exif.end() && model->toString().find("iPhone") != std::string::npos) {
            info.isIPhone = true;
        }
    }
    return info;
}
} // namespace

std::optional<ImageInfo> readImageInfo(const std::string& path) {
    try {
        return readImageInfoUnguarded(path);
    } catch (const Exiv2::Error& e) {
        log(levels::warning, kBrowserTag, "Exiv2 error for", path, e.what());
    } catch (const std::exception& e) {
        log(levels::warning, kBrowserTag, "Exception reading image size:", path, e.what());
    } catch (...) {
        log(levels::warning, kBrowserTag, "Unknown error reading image size:", path);
    }
    return std::nullopt;
}

bool readEmbeddedIccProfile(std::string path, std::vector<std::uint8_t>& profile) {
    try {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path);
        if (image.get() == nullptr) {
            log(levels::error, kMetaTag, "Exiv2 could not open image:", path);
            return false;
        }
        image->readMetadata();
        if (!image->iccProfileDefined()) {
            return false;
        }
        const Exiv2::DataBuf* buffer = image->iccProfile();
        if (buffer == nullptr || buffer->size_ <= 0 || buffer->pData_ == nullptr) {
            return false;
        }
        // The caller's array is first touched here, after every check has passed. The bytes are
        // copied because the buffer belongs to the image, which is destroyed on return.
        profile.resize(static_cast<std::size_t>(buffer->size_));
        std::memcpy(profile.data(), buffer->pData_, profile.size());
        return true;
    } catch (const Exiv2::Error& e) {
        log(levels::error, kMetaTag, "Exiv2 Exception:", e.what());
        return false;
    }
}

} // namespace lumivant
