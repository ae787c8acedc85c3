/*
 * Brings an image to 8-bit BGR, settles the target path and its encoder, then gives writeWholeFile
 * a callback that encodes into the descriptor it is handed. An unsupported pixel type or extension
 * ends the call before a folder or file is created. Encoder failures and file failures are told
 * apart through a flag the callback sets.
 */
#include "imaging/ImageWriter.h"

#include "app/Log.h"
#include "app/WholeFileWrite.h"
#include "imaging/FileKinds.h"
#include "imaging/ImageConversions.h"
#include "imaging/JpegFile.h"
#include "imaging/TiffFile.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace lumivant {

namespace fs = std::filesystem;

namespace {
constexpr const char* kImageWriterTag = "[Image Proc]";

// Takes a copy because it is lowered in place, so ".TIFF" matches too. The unsigned char parameter
// keeps std::tolower defined for bytes above 127.
bool isTiffExtension(std::string extension) {
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
    return extension == ".tif" || extension == ".tiff";
}
} // namespace

bool save_image(const cv::Mat& image, const std::string& path) {
    cv::Mat bgr8;
    if (image.type() == CV_32FC4) {
        bgr8 = toBGR8(image);
    } else if (image.type() == CV_8UC3) {
        bgr8 = image; // converted already (on the device, imaging/DeviceConversions.h)
    } else {
        // No return here: bgr8 stays empty, so the next check logs the path and returns false.
        log(levels::error, kImageWriterTag, "save_image: Input image is neither CV_32FC4 nor CV_8UC3");
    }
    if (bgr8.empty()) {
        log(levels::error, kImageWriterTag, "save_image: Cannot save an empty image:", path);
        return false;
    }

    try {
        const fs::path given(path);
        // A camera original is never a target: its edit goes to a JPEG beside it.
        const fs::path target =
            isRawFile(path) ? given.parent_path() / (given.stem().string() + ".jpg") : given;
        // The export writes ".jpg" or ".tiff"; nothing else has a writer.
        const bool jpeg = isJpegExtension(target.extension().string());
        // Tests the target, not `path`: a raw file's target already ends in ".jpg" and passes.
        if (!jpeg && !isTiffExtension(target.extension().string())) {
            log(levels::error, kImageWriterTag, "save_image: No writer for the extension of:", path);
            return false;
        }
        // A bare file name has an empty parent path, and then there is no folder to create.
        if (!target.parent_path().empty()) {
            fs::create_directories(target.parent_path());
        }
        // Encoded straight into the whole-file writer's temporary, which replaces the target only
        // once it is on the disk.
        std::string why;
        // Starts true so that a failure before the callback runs is reported below as a file
        // failure, not as an encoder's.
        bool encoded = true;
        const FileWriteResult written = writeWholeFile(target, [&](int fd, std::string& reason) {
            encoded = jpeg ? writeJpegFile(bgr8, fd, why) : writeTiffFile(bgr8, fd, why);
            reason = why;
            return encoded;
        });
        // Checked before `written`, so a failed encode is logged with the encoder's own reason.
        if (!encoded) {
            log(levels::error, kImageWriterTag, jpeg ? "save_image: JPEG writer failed for:" : "save_image: TIFF writer failed for:",
                path, why);
            return false;
        }
        if (!written) {
            log(levels::error, kImageWriterTag, "save_image: the written file could not be kept:", path, written.reason);
            return false;
        }
        return true;
    } catch (const cv::Exception& e) {
        log(levels::error, kImageWriterTag, "save_image: OpenCV exception:", path, e.what());
    } catch (const std::exception& e) {
        log(levels::error, kImageWriterTag, "save_image: Exception:", path, e.what());
    }
    return false;
}

} // namespace lumivant
