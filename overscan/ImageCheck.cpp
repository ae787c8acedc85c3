/*
 * Decodes PNG artwork to learn whether it is usable and how large it is. check_images spreads the
 * set over worker threads, and check_image turns a failure into an error text, so one bad image
 * does not stop the rest.
 */
#include "overscan/ImageCheck.h"

#include "app/ParallelLoop.h"
#include "imaging/PngDecode.h"

#include <opencv2/core.hpp>

#include <exception>

namespace lumivant {

ImageCheck check_image(std::span<const std::uint8_t> encoded) {
    ImageCheck check;
    try {
        if (encoded.empty()) {
            check.error = "Image could not be decoded";
            return check;
        }
        // The artwork is PNG.
        const auto decoded = codecs::decodePng(encoded);
        // A failed decode becomes an empty Mat, so the one test below covers both cases.
        const cv::Mat image = decoded ? *decoded : cv::Mat();
        if (image.empty()) {
            check.error = "Image could not be decoded";
        } else if (image.depth() == CV_16S) {
            check.error = "Image pixel depth is not supported";
        } else if (image.channels() != 1 && image.channels() != 3 && image.channels() != 4) {
            check.error = "Image channels depth is not supported";
        } else {
            check.ok = true;
            check.width = static_cast<std::uint64_t>(image.cols);
            check.height = static_cast<std::uint64_t>(image.rows);
        }
    } catch (const std::exception& e) {
        // ok is still false here, since it is set after every test has passed.
        check.error = e.what();
    }
    return check;
}

std::vector<ImageCheck> check_images(const ImageSet& images) {
    // Sized up front so that each worker writes its own elements and no lock is needed.
    std::vector<ImageCheck> checks(images.size());
    parallel_for(0, static_cast<int>(images.size()), [&](int first, int end) {
        for (int i = first; i < end; ++i) {
            checks[static_cast<std::size_t>(i)] = check_image(images[static_cast<std::size_t>(i)]);
        }
    });
    return checks;
}

} // namespace lumivant
