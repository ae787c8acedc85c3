#pragma once
// Camera raw decoding on LibRaw (the thread-safe libraw_r). One processor decodes one file,
// driven from one thread; independent processors run concurrently. The library's work that it runs
// on one thread or on few bands (the copy into its memory image, colour scaling, the AHD demosaic,
// the colour matrix, the output curve) runs here on every core, writing the same values
// (RowParallelLibRaw). A stream
// that LibRaw reports damaged is refused (kDamagedData), never decoded to what it made of it.
//
//   RawProcessor raw(true);
//   if (raw.open(path) == 0 && raw.unpack() == 0) {
//       RawProcessingParams params;            // defaults: full size, camera white balance, 8 bits
//       params.halfSize = raw.isHalfSizeSupported();
//       raw.setParams(params);
//       if (raw.process() == 0) { int w, h, c; const uint8_t* rgb = raw.getProcessedImage(w, h, c); }
//   }
//   else log(RawProcessor::getErrorString(code));
#include "imaging/RawDecodeMemory.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace lumivant {

// The processing parameters: a fixed 40-byte little-endian record with natural alignment.
struct RawProcessingParams {
    bool halfSize = false;          // decode each 2×2 Bayer block into one pixel
    bool cameraWhiteBalance = true; // the white balance the camera recorded
    bool autoWhiteBalance = false;  // a white balance estimated from the image
    // option1: the output colour space in LibRaw's numbering: 0 camera, 1 sRGB (with the sRGB
    // curve), 2 Adobe RGB, 3 Wide Gamut, 4 ProPhoto, 5 XYZ, 6 ACES.
    std::int32_t option1 = 1;
    std::int32_t outputBits = 8; // 8 or 16 bits per sample
    // option2: highlight handling in LibRaw's numbering: 0 clip, 1 unclip, 2 blend, 3 … 9 rebuild.
    std::int32_t option2 = 0;
    // Exposure gain in stops: value, min, max (the value is clamped to the range and to ±3).
    float gain[3] = {0.0f, 0.0f, 1.0f};
    // Highlight preservation while gaining: value, min, max; value / max is the share kept.
    float gainPreserveHighlights[3] = {0.0f, 0.0f, 1.0f};
};

static_assert(sizeof(RawProcessingParams) == 40);
static_assert(offsetof(RawProcessingParams, halfSize) == 0);
static_assert(offsetof(RawProcessingParams, cameraWhiteBalance) == 1);
static_assert(offsetof(RawProcessingParams, autoWhiteBalance) == 2);
static_assert(offsetof(RawProcessingParams, option1) == 4);
static_assert(offsetof(RawProcessingParams, outputBits) == 8);
static_assert(offsetof(RawProcessingParams, option2) == 12);
static_assert(offsetof(RawProcessingParams, gain) == 16);
static_assert(offsetof(RawProcessingParams, gainPreserveHighlights) == 28);

class RawProcessor {
public:
    // fixedExposure: true keeps the exposure the camera recorded (plus the gain of the
    // parameters); false lets LibRaw brighten each image automatically to a clipped 1 %.
    explicit RawProcessor(bool fixedExposure);
    ~RawProcessor();
    RawProcessor(const RawProcessor&) = delete;
    RawProcessor& operator=(const RawProcessor&) = delete;

    // Each returns 0 on success, else an error code for getErrorString. They are called in
    // this order; a call out of order (process before a successful unpack) returns an error.
    int open(const std::string& path);
    // After a successful open, before unpack: the full-size image's width and height as the file
    // states them (before any turn of the picture). False when no file is open.
    bool openedSize(int& width, int& height) const;
    // After a successful open, before unpack: the sizes its buffers follow (RawDecodeMemory.h).
    // False when no file is open.
    bool openedLayout(RawLayout& layout) const;
    int unpack();
    // Whether a half-size decode is possible for the unpacked image (Bayer sensors).
    bool isHalfSizeSupported() const;
    // Takes effect for the next process.
    void setParams(const RawProcessingParams& params);
    int process();

    // The processed image: `height` rows of `width` pixels of `channels` samples (red, green,
    // blue), rows packed, each sample outputBits wide (16-bit samples in the machine's byte
    // order). Null when there is no image. Valid until the processor is destroyed or the next
    // process.
    const std::uint8_t* getProcessedImage(int& width, int& height, int& channels);

    // The processed image's size; false when there is none.
    bool processedImageSize(int& width, int& height) const;
    // The same samples as getProcessedImage written straight into the caller's rows (`stride`
    // bytes apart, three samples per pixel), in blue, green, red order where bgr is set: no buffer
    // of the processor's own and no channel swap afterwards. With `repeat` above 1 the target is
    // that many times as wide and high, each pixel a repeat x repeat block of it (a nearest-
    // neighbour scale-up with no pass of its own). False when there is no image.
    bool writeProcessedImage(std::uint8_t* target, std::size_t stride, bool bgr, int repeat = 1);
    // Frees the processed image (the library's memory image and any copy of it); the unpacked
    // sensor data stays, so process may run again. Until then there is no processed image.
    void releaseProcessedImage();
    // Lets go of the file and its sensor data, as before open: a decode then needs open and unpack.
    void close();
    bool isUnpacked() const;

    static std::string getErrorString(int code);
    // getErrorString, with what was found for kDamagedData.
    std::string errorString(int code) const;

    // Returned by process for parameters it cannot honour (an output width other than 8 or 16).
    static constexpr int kInvalidParameters = -1000;
    // Returned by unpack when LibRaw reported damaged sensor data (a read error, a stream that ends
    // early, a part it could not decode, a decoder that gave up) or no sample decoded at all (a
    // compression tag that lies): the picture would hold what the decoder made of it.
    static constexpr int kDamagedData = -1001;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace lumivant
