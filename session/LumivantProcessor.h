#pragma once
// The film processing bridge: one host image uploaded into a source texture, the film filter run
// with a State on the caller's command queue into a destination texture, and the result read back
// into the output image (or, for decoded pixels or a texture given as the source, left in the
// destination texture to be read as the caller needs it). Where the device allows, the textures lie over the input and output
// images' own pixels, so nothing is copied in or out (kernels that write the input texture change
// the input image). A processor serves one image on one thread: the textures are made on its first
// run and reused by later runs. No GPU failure leaves a run: each becomes one report to the
// processing status and one log line, and the output keeps (or gets back) its zeros.
#include "session/ImageProcessor.h"

#include <memory>

namespace lumivant {

struct State;
class Filter;
class TextureHolder;
class ViewPortHolder;

class LumivantProcessor : public ImageProcessor {
public:
    LumivantProcessor() = default;
    ~LumivantProcessor() override;
    LumivantProcessor(const LumivantProcessor&) = delete;
    LumivantProcessor& operator=(const LumivantProcessor&) = delete;

    // The largest image the queue's device takes (16384 × 16384 on PoCL's CPU device); a larger
    // input fails to become a texture, which is reported as a memory failure and stops all GPU
    // work, so callers fit whole images within it first (fitWithin, imaging/ImageGeometry.h).
    // Without a queue: no limit.
    static cv::Size largestImage(const void* commandQueue);

    // Whether a run first asks the processing status if GPU work may run (the default). The device
    // manager's first renders do not: they run while the manager prepares the device, and the
    // status asks the manager.
    void checkStatus(bool check) { checkStatus_ = check; }

    // A copy of the image becomes the input (CV_32FC4 or empty; std::invalid_argument otherwise).
    void setInput(const cv::Mat& image);
    // A float RGBA texture on the run's queue becomes the film's source instead of a host input
    // (the batch export's, made from the decoded pixels by imaging/DeviceConversions.h). The output
    // image stays empty: run with readBack off and take the result from outputTexture().
    void setSourceTexture(std::shared_ptr<TextureHolder> texture);
    // As setSourceTexture, for a texture made for one run alone and read by nothing else (the batch
    // export's): where the State's film does not read its unprocessed image again, the film works
    // in place on it (inputTexture() and outputTexture() are then one texture).
    void takeSourceTexture(std::shared_ptr<TextureHolder> texture);

    // Decoded 8- or 16-bit pixels (blue first, as imaging/DeviceConversions.h's decodedToTexture
    // takes them) become the film's float source on the device as the run begins: no float copy
    // of them on the host. The caller keeps them unchanged until the processor is done. The output
    // image stays empty: run with readBack off and read the result with outputBGR. Where the
    // State's film does not read its unprocessed image again, it works in place on that source
    // (inputTexture() and outputTexture() are then one texture).
    void setSourcePixels(const cv::Mat& decoded);

    // The film filter over the whole input. The State's film profile reference receives the
    // profile folders. With readBack off the result stays in outputTexture(). Nothing runs while
    // the processing status forbids it, the input is empty or there is no queue (logged, not
    // reported: a missing device is not a GPU failure). Exceptions while the film filter is made
    // reach the caller. True when the film ran and, with readBack, the output was read.
    bool process(State& state, const void* commandQueue, bool readBack);
    // The variant for the visible part of the image: the input holds that part at the output
    // size; the film filter learns which normalised rectangle of the whole image it shows (x and
    // y clamped to 0..1, the width and height cut to end at 1). Always reads back.
    void processViewport(State& state, const void* commandQueue, int imageWidth, int imageHeight, float x, float y,
                         float width, float height, int outputWidth, int outputHeight);

    // Builds and drops the film filter a run with this State makes, without images: what the look
    // needs beyond the image (its film and print profile cubes, its colour-space tables) is made
    // and cached, and the run's own film filter finds it ready. The batch export calls it beside
    // the image's load. It uses the queue: the caller starts nothing else on it until this
    // returns. A failure is left to the run, which meets it again and reports it.
    void prepareFilm(State state, const void* commandQueue);

    // Reads the destination texture into the output image; false when there is none to read (no
    // run made it) or the read failed.
    bool prepareOutput(const void* commandQueue);
    std::shared_ptr<TextureHolder> outputTexture() const { return destination_; }
    // The destination texture as a new 8-bit BGR image written by the device (textureToBGR), for
    // a run without read back that went through. Empty when there is nothing to read or the read
    // failed (reported and logged as a failed read back is).
    cv::Mat outputBGR(const void* commandQueue);
    // The texture the film reads, once prepareTextures made it.
    std::shared_ptr<TextureHolder> inputTexture() const { return source_; }
    // Makes the source and the destination texture unless the source exists. A run without read
    // back (readBack false) gets a destination of the device's own, so the output keeps its zeros;
    // `inPlace` makes the new source its own destination.
    void prepareTextures(const void* commandQueue, bool readBack = true, bool inPlace = false);

protected:
    void createSourceTexture(const void* commandQueue);
    // Over the output's pixels where the device allows and `overOutput` asks for it.
    void createDestinationTexture(const void* commandQueue, bool overOutput);
    // The film filter of one run (processor::Film); tests replace it to watch or fail the run.
    virtual std::shared_ptr<Filter> makeFilm(const void* commandQueue, const State& state,
                                             std::shared_ptr<TextureHolder> source,
                                             std::shared_ptr<TextureHolder> destination,
                                             std::shared_ptr<ViewPortHolder> viewport, bool waitUntilCompleted);

private:
    // However a run ends (not started, without read back, or by an exception while its film
    // filter is made), an output it did not write holds zeros.
    struct UnwrittenOutputCleared {
        explicit UnwrittenOutputCleared(LumivantProcessor& processor) : processor(processor) {}
        ~UnwrittenOutputCleared() { processor.clearUnwrittenOutput(); }
        UnwrittenOutputCleared(const UnwrittenOutputCleared&) = delete;
        UnwrittenOutputCleared& operator=(const UnwrittenOutputCleared&) = delete;
        LumivantProcessor& processor;
    };

    // What every run does first; false when the run must not start.
    bool startRun(State& state, const void* commandQueue) const;
    // What every film filter needs first: GPU work allowed, a queue, the profile folders in the
    // State and the memory setting applied; false when no film may be built.
    bool startFilm(State& state, const void* commandQueue) const;
    // Runs the filter and waits for the queue; false after a failure (reported and logged).
    bool runFilm(Filter& film, const void* commandQueue);
    // After a failure: the output back to zeros once the queue is idle.
    void discardOutput(const void* commandQueue);

    cv::Mat sourcePixels_; // setSourcePixels's, until the source texture is made of them
    bool sourceIsOwn_ = false; // nothing but the film reads the source: setSourcePixels's or takeSourceTexture's
    std::shared_ptr<TextureHolder> source_;
    std::shared_ptr<TextureHolder> destination_;
    bool destinationOverOutput_ = false;
    bool checkStatus_ = true;
};

} // namespace lumivant
