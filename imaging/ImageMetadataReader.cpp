// ImageDataCache::readMetadata: the display metadata of one file through Exiv2.
#include "imaging/ImageDataCache.h"

#include "app/Log.h"
#include "imaging/ExifText.h"

#include <exiv2/exiv2.hpp>

#include <exception>

namespace lumivant {

namespace {

constexpr const char* kMetadataReaderTag = "[Browser]";

// Fills `metadata` field by field, so a failure part-way keeps what was read before it.
void readExifFields(const std::string& path, ImageMetadata& metadata) {
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path);
    if (image.get() == nullptr) {
        return;
    }
    // Until this call the Exif data is empty, and the check below would end the function for every
    // file.
    image->readMetadata();
    const Exiv2::ExifData& exif = image->exifData();
    if (exif.empty()) {
        return;
    }
    // Gives a pointer to the entry inside the image's own Exif data, or null when the tag is
    // absent. The pointers are good only while the image lives, so each value is copied into the
    // metadata at once.
    const auto find = [&exif](const char* key) {
        const auto datum = exif.findKey(Exiv2::ExifKey(key));
        return datum != exif.end() ? &*datum : nullptr;
    };
    if (const auto* make = find("Exif.Image.Make")) {
        metadata.make = make->toString();
    }
    if (const auto* model = find("Exif.Image.Model")) {
        metadata.model = model->toString();
    }
    if (const auto* lens = find("Exif.Photo.LensModel")) {
        metadata.lens = lens->toString();
    }
    if (const auto* date = find("Exif.Photo.DateTimeOriginal")) {
        metadata.dateTimeOriginal = date->toString();
    }
    if (const auto* iso = find("Exif.Photo.ISOSpeedRatings")) {
        metadata.iso = static_cast<std::int32_t>(iso->toLong(0));
    }
    if (const auto* fNumber = find("Exif.Photo.FNumber")) {
        // A rational is a numerator and denominator pair, handed on undivided: an aperture stored
        // as 28/10 reaches the formatter as 28 and 10.
        const Exiv2::Rational value = fNumber->toRational(0);
        metadata.fNumber = fNumberText(value.first, value.second);
    }
    if (const auto* exposure = find("Exif.Photo.ExposureTime")) {
        // Keeping the two parts separate lets an exposure of 1/250 be written as a fraction.
        const Exiv2::Rational value = exposure->toRational(0);
        metadata.exposureTime = exposureTimeText(value.first, value.second);
    }
    if (const auto* focalLength = find("Exif.Photo.FocalLength")) {
        const Exiv2::Rational value = focalLength->toRational(0);
        metadata.focalLength = focalLengthMillimetres(value.first, value.second);
    }
}

} // namespace

ImageMetadata ImageDataCache::readMetadata(const std::string& path) {
    // Declared outside the try block so that it outlives an exception: if reading the exposure
    // time throws, the fields from make to fNumber are still returned, and the exposure time and
    // focal length keep their defaults.
    ImageMetadata metadata;
    try {
        readExifFields(path, metadata);
    } catch (const Exiv2::Error& e) {
        log(levels::warning, kMetadataReaderTag, "ImageDataCache: Exiv2 error for", path, e.what());
    } catch (const std::exception& e) {
        log(levels::warning, kMetadataReaderTag, "ImageDataCache: error reading metadata for", path, e.what());
    } catch (...) {
        log(levels::warning, kMetadataReaderTag, "ImageDataCache: unknown error reading metadata for", path);
    }
    // Reached after success and failure alike, so a caller cannot tell a file that failed at once
    // from one without Exif data; only the log shows the difference.
    return metadata;
}

} // namespace lumivant
