#pragma once
// One libtiff handle on a file whose messages are kept for the caller instead of printed: the
// first error is the cause; a warning that a strip or tile table has the wrong number of entries
// ("Incorrect count for field … tag ignored") counts as an error too, since libtiff then reads
// the missing strips from offset zero and the picture is garbage. Other warnings (unknown tags
// and the like) are dropped.
#include <tiffio.h>

#include <functional>
#include <string>

namespace lumivant {

class TiffHandle {
public:
    // `mode` as TIFFOpen's ("r", "rm", "w").
    TiffHandle(const std::string& path, const char* mode);
    // On a duplicate of the open file `fd`, which stays open when the handle closes.
    TiffHandle(int fd, const char* mode);
    ~TiffHandle();
    TiffHandle(const TiffHandle&) = delete;
    TiffHandle& operator=(const TiffHandle&) = delete;

    TIFF* get() const { return tiff_; }
    // Empty while nothing went wrong.
    const std::string& error() const { return error_; }
    // Why the strip or tile table of the current directory cannot be trusted, as "strip 3 of 8: …"
    // or libtiff's warning about its length; empty when every block lies within the file. A block
    // that reaches past the end of the file is a file cut off (or a table that lies): the reader
    // would show garbage or stale memory there, so the file is refused, whatever size is read.
    std::string blockTableDamage() const;
    // Forgets the kept error, so the next failure's reason is kept.
    void forgetError() { error_.clear(); }
    // Closes the file (a written one is finished here); false when that failed.
    bool close();

private:
    void open(const std::function<TIFF*(TIFFOpenOptions*)>& opener);
    static int keepError(TIFF*, void* self, const char* module, const char* format, va_list args);
    static int keepWarning(TIFF*, void* self, const char* module, const char* format, va_list args);
    void keep(const char* module, const char* format, va_list args);

    std::string path_;
    TIFF* tiff_ = nullptr;
    std::string error_;
};

// A tag's value, or `missing` when the file does not set it.
template <class Value> Value tiffFieldOr(TIFF* tiff, ttag_t tag, Value missing) {
    Value value = missing;
    return TIFFGetField(tiff, tag, &value) == 1 ? value : missing;
}

} // namespace lumivant
