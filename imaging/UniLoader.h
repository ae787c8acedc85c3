#pragma once
// The two-phase image loader every image enters through:
//   auto loader = UniLoader::create(path, &edit, halfSize, prefer16bit);
//   loader->load(); /* loader->isReduced(); */ loader->decode(); cv::Mat bgr = loader->image();
// The result is CV_8UC3 or CV_16UC3 BGR, empty after a failure (each loader logs its own and
// error() says why). Derived loaders fill `decodedImage` in loadPhase and/or decodePhase.
#include "gpu/Error.h"

#include <memory>
#include <string>
#include <utility>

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

    // The two phases. Neither throws: whatever a decoder throws is logged, leaves the image
    // empty and becomes error(). A loader may load again; each load starts empty and without error.
    void load();
    void decode();
    // True when the image was decoded at reduced size; a full-size loader then follows.
    virtual bool isReduced() const;

    // A picture of at least `width` × `height` pixels will do (a thumbnail): a raster file is then
    // decoded reduced where it is large enough, 8-bit. Set before load.
    void setPreviewSize(int width, int height) {
        previewWidth = width;
        previewHeight = height;
    }

    // Shares the loader's pixels (no copy). A later load or decode puts new pixels in their place
    // and never writes these, so a holder may keep them as they are.
    cv::Mat image() const;
    // Where the next decode makes the pixels anew (a raw decoder), lets go of the loader's share of
    // them (image() is then empty): a holder keeps them alive alone, and they go with its last
    // copy. A loader whose pixels come from its load keeps them for its next decode.
    virtual void releaseImage() {}
    // After a reduced load: the loader of the full-size image, decoding from what this one keeps
    // of the file (a raw file's sensor data, unpacked once for both): the file is not opened
    // again, by either, for any later decode. Its load reads nothing. Null where nothing is kept;
    // `settings` as for create.
    virtual std::unique_ptr<UniLoader> fullSizeLoader(EditSettings* settings) const;
    // Why the image is empty: the failure of the last phase that failed (code 0 while none has).
    const Error& error() const { return failure; }
    // What is wrong with a picture that was given all the same (a damaged file shown as far as
    // it decodes), in words for the user; empty when nothing is. The loader logs it too.
    const std::string& warning() const { return warningText; }

protected:
    UniLoader(std::string path, EditSettings* settings);

    virtual void loadPhase();
    virtual void decodePhase();
    // Records why the image is empty (the loader logs its own line).
    void fail(Error error);
    // Records what is wrong with the image given (the loader logs its own line).
    void warn(std::string text) { warningText = std::move(text); }

    std::string path;
    EditSettings* settings; // not owned
    cv::Mat decodedImage;
    int previewWidth = 0; // 0: the full image
    int previewHeight = 0;

private:
    void runPhase(void (UniLoader::*phase)());

    Error failure;
    std::string warningText;
};

} // namespace lumivant
