/*
 * Opens a file through libtiff by path or by descriptor and turns libtiff's messages into one kept
 * reason. Both constructors go through open(), which registers this object with the handlers, so
 * messages from opening, reading and closing land in the same error text. That text stays until
 * the caller forgets it, and both the block table check and close() report it.
 */
#include "imaging/TiffHandle.h"

#include <fmt/format.h>

#include <cstdarg>
#include <cstdint>
#include <filesystem>
#include <cstdio>
#include <cstring>
#include <functional>

#include <unistd.h>

namespace lumivant {

TiffHandle::TiffHandle(const std::string& path, const char* mode) : path_(path) {
    open([&](TIFFOpenOptions* options) { return TIFFOpenExt(path.c_str(), mode, options); });
}

TiffHandle::TiffHandle(int fd, const char* mode) : path_("/proc/self/fd/" + std::to_string(fd)) {
    // libtiff closes the descriptor it was given when it closes the file (not when it fails to open).
    const int own = ::dup(fd);
    if (own < 0) {
        error_ = std::strerror(errno);
        return;
    }
    open([&](TIFFOpenOptions* options) { return TIFFFdOpenExt(own, path_.c_str(), mode, options); });
    if (tiff_ == nullptr) ::close(own);
}

void TiffHandle::open(const std::function<TIFF*(TIFFOpenOptions*)>& opener) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr) {
        error_ = "out of memory";
        return;
    }
    // libtiff holds `this` for as long as the file is open, so the object must stay at its
    // address; the deleted copy operations keep it there.
    TIFFOpenOptionsSetErrorHandlerExtR(options, &TiffHandle::keepError, this);
    TIFFOpenOptionsSetWarningHandlerExtR(options, &TiffHandle::keepWarning, this);
    tiff_ = opener(options);
    TIFFOpenOptionsFree(options);
}

TiffHandle::~TiffHandle() { close(); }

std::string TiffHandle::blockTableDamage() const {
    if (tiff_ == nullptr) return {}; // the caller reports the file it could not open
    // A message kept since opening, such as the wrong-count warning, is reported before any offset
    // is looked at.
    if (!error_.empty()) return error_;
    std::error_code failed;
    const std::uint64_t fileSize = std::filesystem::file_size(path_, failed);
    if (failed) return {};
    const bool tiled = TIFFIsTiled(tiff_) != 0;
    const std::uint32_t blocks = tiled ? TIFFNumberOfTiles(tiff_) : TIFFNumberOfStrips(tiff_);
    for (std::uint32_t block = 0; block < blocks; ++block) {
        const std::uint64_t offset = TIFFGetStrileOffset(tiff_, block);
        const std::uint64_t bytes = TIFFGetStrileByteCount(tiff_, block);
        // Subtracting only once offset <= fileSize keeps the unsigned arithmetic from wrapping, as
        // offset + bytes could. With a file of 1000 bytes, offset 900 and 200 bytes, 200 > 100
        // reports the block. Blocks of zero bytes are passed over.
        if (bytes > 0 && (offset > fileSize || bytes > fileSize - offset)) {
            return fmt::format("{} {} of {}: the file ends inside this {} (cut off)", tiled ? "tile" : "strip", block + 1,
                               blocks, tiled ? "tile" : "strip");
        }
    }
    return {};
}

bool TiffHandle::close() {
    if (tiff_ == nullptr) return error_.empty();
    // Closing can still write data and call keepError, so error_ is read only afterwards. The null
    // pointer then lets the destructor call close() again.
    TIFFClose(tiff_);
    tiff_ = nullptr;
    return error_.empty();
}

void TiffHandle::keep(const char* module, const char* format, va_list args) {
    if (!error_.empty()) return; // the first reason is the cause, later ones follow from it
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    error_ = module != nullptr && *module != '\0' ? std::string(module) + ": " + text : text;
}

int TiffHandle::keepError(TIFF*, void* self, const char* module, const char* format, va_list args) {
    static_cast<TiffHandle*>(self)->keep(module, format, args);
    // Nonzero tells libtiff the message is handled, so its global handler does not print it as
    // well.
    return 1;
}

int TiffHandle::keepWarning(TIFF*, void* self, const char* module, const char* format, va_list args) {
    char text[512];
    va_list copy;
    va_copy(copy, args);
    std::vsnprintf(text, sizeof text, format, copy);
    va_end(copy);
    // The strip and tile tables: "Incorrect count for field \"StripOffsets\" (…); tag ignored".
    const bool table = std::strstr(text, "Incorrect count") != nullptr &&
                       (std::strstr(text, "Strip") != nullptr || std::strstr(text, "Tile") != nullptr);
    auto* handle = static_cast<TiffHandle*>(self);
    if (table && handle->error_.empty()) {
        handle->error_ = module != nullptr && *module != '\0' ? std::string(module) + ": " + text : text;
    }
    return 1;
}

} // namespace lumivant
