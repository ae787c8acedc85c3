#include "imaging/ImageWriter.h"

#include "app/Log.h"
#include "imaging/FileKinds.h"
#include "imaging/ImageConversions.h"
#include "imaging/JpegFile.h"
#include "imaging/TiffFile.h"
#include "imaging/WriterTemporaries.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <system_error>

namespace lumivant {

namespace fs = std::filesystem;

namespace {
constexpr const char* kImageWriterTag = "[Image Proc]";

bool isTiffExtension(std::string extension) {
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
    return extension == ".tif" || extension == ".tiff";
}

void removeQuietly(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}
} // namespace

bool save_image(const cv::Mat& image, const std::string& path) {
    cv::Mat bgr8;
    if (image.type() == CV_32FC4) {
        bgr8 = toBGR8(image);
    } else if (image.type() == CV_8UC3) {
        bgr8 = image; // converted already (on the device, imaging/DeviceConversions.h)
    } else {
        log(levels::error, kImageWriterTag, "save_image: Input image is neither CV_32FC4 nor CV_8UC3");
    }
    if (bgr8.empty()) {
        log(levels::error, kImageWriterTag, "save_image: Cannot save an empty image:", path);
        return false;
    }

    fs::path temporary;
    try {
        const fs::path given(path);
        // A camera original is never a target: its edit goes to a JPEG beside it.
        const fs::path target =
            isRawFile(path) ? given.parent_path() / (given.stem().string() + ".jpg") : given;
        if (!target.parent_path().empty()) {
            fs::create_directories(target.parent_path());
        }
        // What a writer killed half-way left here.
        removeStaleTemporaries(target.parent_path().empty() ? fs::path(".") : target.parent_path());
        temporary = temporarySibling(target);
        // The export writes ".jpg" or ".tiff"; nothing else has a writer.
        const bool jpeg = isJpegExtension(target.extension().string());
        if (!jpeg && !isTiffExtension(target.extension().string())) {
            log(levels::error, kImageWriterTag, "save_image: No writer for the extension of:", path);
            return false;
        }
        std::string why;
        if (!(jpeg ? writeJpegFile(bgr8, temporary.string(), why) : writeTiffFile(bgr8, temporary.string(), why))) {
            removeQuietly(temporary);
            log(levels::error, kImageWriterTag, jpeg ? "save_image: JPEG writer failed for:" : "save_image: TIFF writer failed for:",
                path, why);
            return false;
        }
        // On the disk before it replaces the old file: a crash after the rename never leaves an empty file.
        if (!syncFileToDisk(temporary)) {
            const std::error_code why(errno, std::generic_category());
            removeQuietly(temporary);
            log(levels::error, kImageWriterTag, "save_image: the written file could not be flushed to the disk:", path, why.message());
            return false;
        }
        fs::rename(temporary, target); // replaces an existing file in one step
        return true;
    } catch (const cv::Exception& e) {
        log(levels::error, kImageWriterTag, "save_image: OpenCV exception:", path, e.what());
    } catch (const std::exception& e) {
        log(levels::error, kImageWriterTag, "save_image: Exception:", path, e.what());
    }
    if (!temporary.empty()) {
        removeQuietly(temporary);
    }
    return false;
}

} // namespace lumivant
