#pragma once
// Decoding the plain PNG files the program carries (look-up images, artwork) with libpng itself,
// so that reading them does not load OpenCV's codec library (about 130 shared libraries, a few
// hundred milliseconds the first time). Only the layouts whose result is known to be exactly
// OpenCV's for IMREAD_UNCHANGED are taken: not interlaced, 8 or 16 bits, RGB or RGB with alpha,
// no transparency chunk. The caller decodes anything else the general way.
#include <opencv2/core/mat.hpp>

namespace lumivant::codecs {

// The image as OpenCV's decoder gives it with IMREAD_UNCHANGED (BGR or BGRA, 8 or 16 bits);
// an empty matrix when the bytes are not such a PNG or libpng refuses them (the general decoder
// then says why).
cv::Mat decodePlainPng(const cv::Mat& bytes);

} // namespace lumivant::codecs
