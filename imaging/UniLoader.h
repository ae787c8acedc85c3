#pragma once
// The two-phase image loader every image enters through:
//   auto loader = UniLoader::create(path, &edit, halfSize, prefer16bit);
//   loader->load(); /* loader->isReduced(); */ loader->decode(); cv::Mat bgr = loader->image();
// The result is CV_8UC3 or CV_16UC3 BGR, empty after a failure (each loader logs its own).
// Derived loaders fill `decodedImage` in load and/or decode.
#include <memory>
#include <string>

#include <opencv2/core/mat.hpp>

struct EditSettings;

namespace lumivant {

class UniLoader {
public:
    // By imageFileKind of the path: raster → UniLoader_Raster, raw → UniLoader_LibRaw,
    // platform raw → UniLoader_MacosApi. `settings` must outlive the loader; no other
    // thread may use it while load runs (the raster loader names its source profile there).
    static std::unique_ptr<UniLoader> create(std::string path, EditSettings* settings, bool halfSize,
                                             bool prefer16bit);

    virtual ~UniLoader();
    UniLoader(const UniLoader&) = delete;
    UniLoader& operator=(const UniLoader&) = delete;

    virtual void load();
    virtual void decode();
    // True when the image was decoded at reduced size; a full-size loader then follows.
    virtual bool isReduced() const;

    // Shares the loader's pixels (no copy).
    cv::Mat image() const;

protected:
    UniLoader(std::string path, EditSettings* settings);

    std::string path;
    EditSettings* settings; // not owned
    cv::Mat decodedImage;
};

} // namespace lumivant
