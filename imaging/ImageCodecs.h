#pragma once
// OpenCV's image codecs, loaded on first use rather than with the program: their library brings
// about 130 shared libraries (GDAL, Poppler, HDF5 and their kin) whose loading and relocation
// were most of the dynamic linker's work before the first window. The functions have the
// signatures and results of cv::imread, cv::imwrite, cv::imdecode and cv::imencode (the flag
// constants stay those of <opencv2/imgcodecs.hpp>); the first call loads the library on the
// calling thread, and preloadInBackground() does it ahead on a thread of its own. A library that
// cannot be loaded throws cv::Exception, as a failing codec does.
//
//   const cv::Mat image = codecs::imdecode(bytes, cv::IMREAD_UNCHANGED);
#include <opencv2/core/mat.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace lumivant::codecs {

// The longest side OpenCV's decoders take, each in pixels. The library reads them from the
// environment (OPENCV_IO_MAX_IMAGE_WIDTH and _HEIGHT, 2^20 when unset) once, when it loads.
struct SideLimits {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
};

// Lets the decoders take sides up to `longest` pixels (strips of 1 x 10,000,000 are legal
// images): sets both variables unless the user set them. Only the process's entry calls it,
// before any other thread runs and before the library loads; later it changes nothing.
void raiseSideLimits(std::uint64_t longest);

// The limits the environment gives the library now: what it took when it loaded, unless the
// environment changed since.
SideLimits sideLimits();

cv::Mat imread(const std::string& path, int flags);
bool imwrite(const std::string& path, cv::InputArray image, const std::vector<int>& params = {});
cv::Mat imdecode(cv::InputArray bytes, int flags);
bool imencode(const std::string& extension, cv::InputArray image, std::vector<uchar>& bytes,
              const std::vector<int>& params = {});

// Starts loading the codecs on a detached thread and returns at once; harmless when they are loaded.
void preloadInBackground();

} // namespace lumivant::codecs
