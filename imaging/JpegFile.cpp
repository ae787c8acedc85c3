#include "imaging/JpegFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace lumivant {

namespace {

constexpr int kQuality = 95; // OpenCV's writer's default

// The library reports a fatal error by calling error_exit, which must not return: it jumps back
// to the encoding function with the library's text kept.
struct EncoderError {
    jpeg_error_mgr library;
    std::jmp_buf back;
    char text[JMSG_LENGTH_MAX];
};

void jumpBack(j_common_ptr info) {
    auto* error = reinterpret_cast<EncoderError*>(info->err);
    (*info->err->format_message)(info, error->text);
    std::longjmp(error->back, 1);
}

void dropMessage(j_common_ptr) {} // warnings: the file is still written

// Plain C state only between setjmp and longjmp: nothing here has a destructor to skip.
bool encode(const cv::Mat& bgr8, std::FILE* file, char (&why)[JMSG_LENGTH_MAX]) {
    jpeg_compress_struct info;
    EncoderError error;
    info.err = jpeg_std_error(&error.library);
    error.library.error_exit = jumpBack;
    error.library.output_message = dropMessage;
    error.text[0] = '\0';
    if (setjmp(error.back) != 0) {
        std::memcpy(why, error.text, sizeof why);
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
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
    jpeg_destroy_compress(&info);
    return true;
}

} // namespace

bool isJpegExtension(const std::string& extension) {
    std::string lower = extension;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower == ".jpg" || lower == ".jpeg" || lower == ".jpe";
}

bool writeJpegFile(const cv::Mat& bgr8, const std::string& path, std::string& error) {
    if (bgr8.type() != CV_8UC3 || bgr8.empty()) {
        error = "not an 8-bit BGR image";
        return false;
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        error = std::string("cannot be opened: ") + std::strerror(errno);
        return false;
    }
    // Large writes: a 24 MP file is several megabytes.
    std::setvbuf(file, nullptr, _IOFBF, 1 << 20);
    char why[JMSG_LENGTH_MAX] = {};
    const bool encoded = encode(bgr8, file, why);
    const bool written = std::ferror(file) == 0;
    const bool closed = std::fclose(file) == 0;
    if (!encoded) {
        error = std::string("the encoder failed: ") + why;
    } else if (!written || !closed) {
        error = std::string("cannot be written: ") + std::strerror(errno);
    }
    return encoded && written && closed;
}

} // namespace lumivant
