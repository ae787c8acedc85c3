/*
 * Builds small gate bundles in memory for the overscan tests. A pixel function becomes PNG bytes,
 * a list of PNGs becomes an image set that owns them, and testGate attaches three such sets to the
 * layers of one bundle. No image files are read.
 */
#include "GateFixtures.h"
#include "OwnedImageSet.h"

#include <opencv2/imgcodecs.hpp>

#include <stdexcept>

namespace lumivant::test {

std::vector<std::uint8_t> pngOf(int width, int height, const std::function<Rgba8(int x, int y)>& pixel) {
    cv::Mat image(height, width, CV_8UC4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Rgba8 c = pixel(x, y);
            image.at<cv::Vec4b>(y, x) = cv::Vec4b(c[2], c[1], c[0], c[3]); // OpenCV keeps BGRA
        }
    std::vector<std::uint8_t> png;
    if (!cv::imencode(".png", image, png))
        throw std::runtime_error("PNG encoding failed");
    return png;
}

std::vector<std::uint8_t> flatPng(int width, int height, Rgba8 colour) {
    return pngOf(width, height, [&](int, int) { return colour; });
}

std::shared_ptr<const ImageSet> imageSet(std::vector<std::vector<std::uint8_t>> pngs) {
    const auto owned = std::make_shared<const test::OwnedImageSet>(std::move(pngs));
    // An aliasing shared_ptr: it points at the inner set but shares ownership of the whole
    // OwnedImageSet. A pointer without that share would dangle as soon as this function returns.
    return std::shared_ptr<const ImageSet>(owned, &owned->set);
}

std::shared_ptr<OverscanBundleDefinition> testGate(std::vector<std::vector<std::uint8_t>> takes,
                                                   std::vector<std::vector<std::uint8_t>> negativeStrips,
                                                   std::vector<std::vector<std::uint8_t>> positiveStrips) {
    static int made = 0; // a new id per bundle: the gate cache keys on the id
    auto gate = std::make_shared<OverscanBundleDefinition>();
    // Counts up before use, so the first id ends in 1. Reusing an id could give a test the images
    // cached for an earlier bundle.
    gate->id = "test_gate_" + std::to_string(++made);
    gate->name = "Test gate";
    gate->geometry = GateGeometry{{400.0f, 300.0f}, {100.0f, 50.0f}, {100.0f, 250.0f}, {340.0f, 250.0f},
                                  {340.0f, 50.0f}};
    OverscanLayerDefinition shape;
    shape.patch.id = "film_gate_neat_normal";
    shape.own_images = imageSet(std::move(takes));
    gate->shapes.push_back(shape);
    gate->negative_perforation.own_images = imageSet(std::move(negativeStrips));
    gate->positive_perforation.own_images = imageSet(std::move(positiveStrips));
    return gate;
}

} // namespace lumivant::test
