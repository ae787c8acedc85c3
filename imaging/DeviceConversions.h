#pragma once
// The host conversions of ImageConversions.h at the device's borders, each one kernel that reads or
// writes the host matrix where it lies (gpu/InterleavedTransfer.h: nothing copied on a device in
// host memory): a decoded image into a float RGBA texture (toFloatRGBA's values, optionally through
// the working space's cube in the same pass), and a float RGBA texture into the BGR matrix an
// encoder reads (toBGR8's values; 16-bit as convertTo(CV_16U, 65535) gives them).
//
//   std::optional<CubeLookup> cube;  // workingSpaceCubeOnDevice(queue, profile, icc, cube)
//   auto texture = decodedToTexture(queue, bgr, cube ? &*cube : nullptr);
//   ... the film into `filmed` ...
//   save_image(textureToBGR(queue, filmed, CV_8U, std::move(bgr)), path);
#include "gpu/CubeTransform.h"

#include <opencv2/core/mat.hpp>

#include <memory>

namespace lumivant {

class TextureHolder;

// `decoded` (CV_8UC3, CV_16UC3, CV_8UC4 or CV_16UC4, blue first; any step) as a new float RGBA
// texture of its size from the queue's memory pool, alpha 1 where there is none. The kernel is
// queued, not waited for; the texture keeps a reference to the matrix until the device is done with
// it (the caller must not change its pixels meanwhile). Throws std::invalid_argument for other
// types, texture::memory_exception or std::runtime_error on device failures.
std::shared_ptr<TextureHolder> decodedToTexture(const void* queue, const cv::Mat& decoded,
                                                const CubeLookup* cube = nullptr);

// The float RGBA texture as a continuous BGR matrix of `depth` (CV_8U or CV_16U), written by the
// device; complete when this returns. Written over `spare` where it is a continuous matrix of that
// type and size whose pixels nothing else holds (the decoded pixels, once uploaded, handed over):
// a 24 MP result then costs no fresh pages, which the system zeroes on their first write; else a
// new matrix, `spare` untouched. Throws as decodedToTexture does.
cv::Mat textureToBGR(const void* queue, const std::shared_ptr<TextureHolder>& texture, int depth = CV_8U,
                     cv::Mat spare = {});

} // namespace lumivant
