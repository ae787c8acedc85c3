#pragma once
// LibRaw with the work it does on one thread (or on few, coarse bands) spread over every core,
// through the library's documented override points only: the copy of the sensor data into the
// memory image, colour scaling, the colour matrix, the output write, and its AHD demosaic through
// its Bayer interpolation callback (imaging/AhdDemosaic.h; the library's own runs on its OpenMP
// threads in tiles). Every sample is the one the library computes itself; only the order of the
// work differs. The work runs on the one parallel loop
// (app/ParallelLoop.h), so decodes on different threads (the renderer's quick and full ones) share
// every core. LUMIVANT_RAW_HOOKS=off leaves every loop to the library. Its large buffers are put on
// huge pages before they are first written, and the sensor buffer is cleared first, so a decoder
// that stops early on a damaged stream leaves zeros, never stale heap bytes. One instance is driven
// from one thread.
#include <libraw/libraw.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace lumivant {

class RowParallelLibRaw : public LibRaw {
public:
    RowParallelLibRaw();
    ~RowParallelLibRaw() override;

    // open_file on a stream of the processor's own, which advises the sensor buffer that unpack
    // allocates before the decoder writes it.
    int openFile(const char* path);
    // unpack, during which that stream's first seek (after the allocation, before the decoder
    // writes) gives the advice.
    int unpackRaw();

    // dcraw_process, with the demosaic the library would run as AHD done on every core.
    int processRaw();

    // The processed image's size as the library's memory image has it (turned by the flip).
    void outputSize(int& width, int& height) const;
    // The output curve of the last dcraw_process, made as the library's copy_mem_image makes it.
    void prepareOutputCurve();
    // copy_mem_image's samples (after prepareOutputCurve), three per pixel: a one-colour image's
    // sample three times. With `repeat` above 1 each pixel fills a repeat x repeat block of the
    // target (the image scaled up by nearest neighbour, in the same pass).
    void writeImage(std::uint8_t* target, std::size_t stride, bool bgr, int repeat = 1) const;

    // What went wrong with the sensor data during the last unpack (a read error LibRaw reported, the
    // stream ending early, a part it could not decode, no sample decoded at all); empty when
    // nothing did.
    std::string dataDamage() const;

    // Whether the library's loops run on every core here (LUMIVANT_RAW_HOOKS=off: its own loops).
    static bool rowParallel();


protected:
    void copy_bayer(unsigned short cblack[4], unsigned short* dmaxp) override;
    void scale_colors_loop(float scale_mul[4]) override;
    void convert_to_rgb_loop(float out_cam[3][4]) override;

private:
    // Bands per loop: enough for every core to stay busy, few enough that each band's set-up
    // (a histogram of its own) costs nothing.
    static constexpr double kBands = 64;

    static void onDataError(void* self, const char* file, const int offset);
    // The library's Bayer interpolation step, where its choice is AHD.
    static void interpolateBayer(void* self);
    // Whether the library's quality setting picks AHD for this image.
    bool choosesAhd() const;

    // Whether the decoder wrote any sample other than zero into the sensor buffer (cleared before
    // it wrote).
    bool sensorDataWritten() const;

    // Called by the input stream on each seek: during unpack, the first seek after the sensor
    // buffer was allocated comes before the decoder writes it.
    void adviseUnpackBuffers();

    class Input;
    std::unique_ptr<LibRaw_abstract_datastream> input;
    bool unpacking = false;
    int dataErrors = 0;
    int firstDataError = 0; // a byte offset, or -1: the stream ended
};

} // namespace lumivant
