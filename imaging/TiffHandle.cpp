#include "imaging/TiffHandle.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace lumivant {

TiffHandle::TiffHandle(const std::string& path, const char* mode) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr) {
        error_ = "out of memory";
        return;
    }
    TIFFOpenOptionsSetErrorHandlerExtR(options, &TiffHandle::keepError, this);
    TIFFOpenOptionsSetWarningHandlerExtR(options, &TiffHandle::keepWarning, this);
    tiff_ = TIFFOpenExt(path.c_str(), mode, options);
    TIFFOpenOptionsFree(options);
}

TiffHandle::~TiffHandle() { close(); }

bool TiffHandle::close() {
    if (tiff_ == nullptr) return error_.empty();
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
