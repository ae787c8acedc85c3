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

#include <string>
#include <vector>

namespace lumivant::codecs {

cv::Mat imread(const std::string& path, int flags);
bool imwrite(const std::string& path, cv::InputArray image, const std::vector<int>& params = {});
cv::Mat imdecode(cv::InputArray bytes, int flags);
bool imencode(const std::string& extension, cv::InputArray image, std::vector<uchar>& bytes,
              const std::vector<int>& params = {});

// Starts loading the codecs on a detached thread and returns at once; harmless when they are loaded.
void preloadInBackground();

} // namespace lumivant::codecs
