/*
 * Makes the pictures, colour profiles and metadata files that imaging tests read. Profiles are
 * built in memory with Little CMS and then embedded, through Exiv2 into files OpenCV wrote or as a
 * tag while libtiff writes. writeJpegAt and writeTiffAt instead go through the project's own
 * encoders, so tests can inspect their output. The "Claiming" writers produce tiny files whose
 * headers state any size the caller wants. standardFixtures combines the gradient and profile
 * helpers into one folder, built on first use and shared for the rest of the process.
 */
#include "ImagingFixtures.h"

#include "IccProfileBytes.h"

#include "app/WholeFileWrite.h"
#include "imaging/JpegFile.h"
#include "imaging/TiffFile.h"

#include <exiv2/exiv2.hpp>
#include <jpeglib.h>
#include <lcms2.h>
#include <tiffio.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>

namespace lumivant::test {

std::vector<std::uint8_t> makeDisplayP3Profile() {
    const cmsCIExyY whitePoint{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
    // Parameters g, a, b, c, d of Little CMS type 4: (a * x + b)^g from d upward and c * x below
    // it. At x = 1 this is (1.055 / 1.055)^2.4 = 1; at the joint, 0.04045 / 12.92 is about
    // 0.00313.
    const cmsFloat64Number srgbCurve[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, srgbCurve);
    // One curve serves all three channels, so it is freed once. The profile keeps its own copy,
    // which is why the curve can go before the profile is serialised.
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&whitePoint, &primaries, curves);
    cmsFreeToneCurve(curve);
    return describedProfileBytes(profile, "Display P3");
}

// Clears the fields that can differ between two otherwise equal profiles, so they can be compared
// byte by byte. The argument is a copy, and the caller's profile stays as it was.
std::vector<std::uint8_t> iccWithoutStamps(std::vector<std::uint8_t> profile) {
    // ICC header: the date and time at bytes 24-35, the profile id at 84-99.
    for (const auto& [from, to] : {std::pair<std::size_t, std::size_t>{24, 36}, {84, 100}}) {
        // The upper ends are exclusive, and the size check lets a profile shorter than the header
        // pass without writing beyond it.
        for (std::size_t at = from; at < to && at < profile.size(); ++at) profile[at] = 0;
    }
    return profile;
}

std::string iccDescription(const std::vector<std::uint8_t>& bytes) {
    cmsHPROFILE profile = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
    // Bytes that Little CMS does not accept as a profile give an empty description, not an
    // exception.
    if (profile == nullptr) {
        return {};
    }
    // Zeroed, so a profile without a description gives an empty string; a longer text is cut to
    // fit.
    char text[256] = {};
    cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", text, sizeof text);
    cmsCloseProfile(profile);
    return text;
}

namespace {
// Shared by the two writers below: writeWholeFile supplies the descriptor that encode fills. The
// reason is copied whatever the outcome, so why loses its earlier text on success too.
bool writeAt(const std::filesystem::path& path, std::string& why,
             const std::function<bool(int fd, std::string& why)>& encode) {
    const FileWriteResult written = writeWholeFile(path, encode);
    why = written.reason;
    return static_cast<bool>(written);
}
} // namespace

bool writeJpegAt(const cv::Mat& bgr8, const std::filesystem::path& path, std::string& why) {
    return writeAt(path, why, [&](int fd, std::string& reason) { return writeJpegFile(bgr8, fd, reason); });
}

bool writeTiffAt(const cv::Mat& image, const std::filesystem::path& path, std::string& why) {
    return writeAt(path, why, [&](int fd, std::string& reason) { return writeTiffFile(image, fd, reason); });
}

bool samePixels(const cv::Mat& a, const cv::Mat& b) {
    // The order matters: cv::norm throws when types or sizes differ, so those are compared first
    // and a mismatch simply returns false.
    return a.type() == b.type() && a.size() == b.size() && cv::norm(a, b, cv::NORM_INF) == 0.0;
}

std::vector<char> bytesOf(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Blue rises from left to right, green from top to bottom, and red stays at half, so a swapped
// channel, a flip or a shift shows in the pixels. Depth must be CV_8U or CV_16U, as anything but
// CV_16U is filled as bytes.
cv::Mat makeGradient(int width, int height, int depth) {
    const double top = depth == CV_16U ? 65535.0 : 255.0;
    cv::Mat image(height, width, CV_MAKETYPE(depth, 3));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // std::max keeps a picture one pixel wide from dividing by zero. With width 64 in 8
            // bits, x = 1 gives 255 / 63, stored as 4, and x = 63 gives 255.
            const double b = top * x / std::max(1, width - 1);
            const double g = top * y / std::max(1, height - 1);
            // Half of the range falls between two integers and is rounded when stored: 127.5
            // becomes 128, and 32767.5 becomes 32768.
            const double r = top * 0.5;
            if (depth == CV_16U) {
                image.at<cv::Vec3w>(y, x) = cv::Vec3w(cv::saturate_cast<ushort>(b), cv::saturate_cast<ushort>(g),
                                                      cv::saturate_cast<ushort>(r));
            } else {
                image.at<cv::Vec3b>(y, x) = cv::Vec3b(cv::saturate_cast<uchar>(b), cv::saturate_cast<uchar>(g),
                                                      cv::saturate_cast<uchar>(r));
            }
        }
    }
    return image;
}

void writeWithProfile(const std::filesystem::path& path, const cv::Mat& bgr8,
                      const std::vector<std::uint8_t>& profile) {
    if (!cv::imwrite(path.string(), bgr8)) {
        throw std::runtime_error("cannot write fixture " + path.string());
    }
    // Without a profile the file stays exactly as OpenCV wrote it.
    if (profile.empty()) {
        return;
    }
    auto image = Exiv2::ImageFactory::open(path.string());
    // Existing metadata is read first because writeMetadata writes back what the image object
    // holds; the pixels are not encoded again.
    image->readMetadata();
    Exiv2::DataBuf buffer(profile.data(), static_cast<long>(profile.size()));
    image->setIccProfile(buffer);
    image->writeMetadata();
}

void writeTiff16(const std::filesystem::path& path, const cv::Mat& bgr16,
                 const std::vector<std::uint8_t>& profile) {
    writeTiff(path, bgr16, COMPRESSION_NONE, PREDICTOR_NONE, profile);
}

void writeTiff(const std::filesystem::path& path, const cv::Mat& image, int compression, int predictor,
               const std::vector<std::uint8_t>& profile) {
    const bool isFloat = image.depth() == CV_32F;
    // Rejected before the file is opened, so a wrong call does not truncate an existing file.
    if ((image.depth() != CV_16U && !isFloat) || (image.channels() != 1 && image.channels() != 3)) {
        throw std::invalid_argument("writeTiff: 16-bit or float, grey or BGR");
    }
    // TIFFClose writes the directory that makes the file readable, so the picture is complete only
    // when this pointer goes out of scope. It also closes the file when a row fails and the
    // function throws.
    std::unique_ptr<TIFF, decltype(&TIFFClose)> tiff(TIFFOpen(path.c_str(), "w"), &TIFFClose);
    if (!tiff) {
        throw std::runtime_error("cannot write fixture " + path.string());
    }
    TIFF* t = tiff.get();
    const int channels = image.channels();
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, image.cols);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, image.rows);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, channels);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, isFloat ? 32 : 16);
    TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, isFloat ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, channels == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
    // The predictor tag belongs to the codecs that support it, so it is set after the compression
    // and left out when no predictor is wanted.
    if (predictor != PREDICTOR_NONE) {
        TIFFSetField(t, TIFFTAG_PREDICTOR, predictor);
    }
    // Sixteen rows to a strip: a picture of 48 rows gets three strips, so readers have to cross
    // strip borders.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 16);
    if (!profile.empty()) {
        TIFFSetField(t, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(profile.size()), profile.data());
    }
    cv::Mat rgb;
    if (channels == 3) {
        // OpenCV keeps BGR while the photometric tag promises RGB, so the channels are swapped
        // before writing.
        cv::cvtColor(image, rgb, cv::COLOR_BGR2RGB);
    } else {
        // libtiff takes a writable row and may change it in place, so grey rows come from a copy
        // and not from the caller's picture.
        rgb = image.clone();
    }
    // Rows go from top to bottom, as compressed strips cannot be written in random order.
    for (int y = 0; y < rgb.rows; ++y) {
        if (TIFFWriteScanline(t, rgb.ptr(y), static_cast<uint32_t>(y), 0) < 0) {
            throw std::runtime_error("cannot write fixture " + path.string());
        }
    }
}

std::vector<std::uint8_t> makeGreyProfile(double gamma, const std::string& description) {
    cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
    // The white point is D50, the one ICC profiles use for their connection space.
    cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    cmsFreeToneCurve(curve);
    return describedProfileBytes(profile, description);
}

std::vector<std::uint8_t> makeLabProfile(const std::string& description) {
    // A null white point makes Little CMS use D50.
    return describedProfileBytes(cmsCreateLab4Profile(nullptr), description);
}

std::vector<unsigned char> encodeJpeg(const cv::Mat& bgr8, const JpegEncoding& how) {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    // The standard handler ends the process on a fatal libjpeg error, so a bad picture stops the
    // test program instead of throwing.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Starting from a null buffer, libjpeg allocates and grows the memory itself. Pointer and size
    // are final only after jpeg_finish_compress, and the caller has to free the buffer.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(bgr8.cols);
    info.image_height = static_cast<JDIMENSION>(bgr8.rows);
    info.input_components = 3;
    // An extension of libjpeg-turbo that takes OpenCV's channel order directly, so no converted
    // copy is needed.
    info.in_color_space = JCS_EXT_BGR;
    // Needs the input colour space set above, and resets quality, sampling and scan settings, so
    // the choices from how must follow it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, how.quality, TRUE);
    // By default luma is sampled 2 x 2 against 1 x 1 for chroma, which halves chroma both ways.
    // Lowering luma to 1 x 1 gives all components full resolution.
    if (how.fullChroma) info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = 1;
    if (how.progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // libjpeg advances next_scanline itself, so the loop needs no counter. The cast only
        // satisfies its signature, as compression reads the row without changing it.
        JSAMPROW row = const_cast<JSAMPROW>(bgr8.ptr<JSAMPLE>(static_cast<int>(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The bytes are copied out before the buffer is released; it came from malloc, so it needs
    // free and not delete.
    std::vector<unsigned char> bytes(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}

namespace {

// A real 16 x 16 picture of one colour, which keeps the bytes few and gives the callers a valid
// header to patch.
std::vector<std::uint8_t> encodeSmall(const std::string& extension) {
    std::vector<std::uint8_t> bytes;
    cv::imencode(extension, cv::Mat(16, 16, CV_8UC3, cv::Scalar(40, 90, 160)), bytes);
    return bytes;
}

// Stores the lowest bytes of value with the most significant first: 0x1234 in two bytes becomes
// 0x12, then 0x34. The caller must make sure that many bytes exist at the position.
void putBigEndian(std::uint8_t* at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        at[i] = static_cast<std::uint8_t>(value >> (8 * (bytes - 1 - i)));
    }
}

void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write fixture " + path.string());
    }
}

// The CRC that PNG chunks end with (ISO 3309, reflected polynomial 0xEDB88320).
std::uint32_t pngCrc(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) {
            // 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the
            // polynomial is applied only for a set bit, without a branch.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return crc ^ 0xFFFFFFFFu;
}

} // namespace

void writeJpegClaiming(const std::filesystem::path& path, std::uint16_t width, std::uint16_t height) {
    std::vector<std::uint8_t> bytes = encodeSmall(".jpg");
    // Baseline frame header: FF C0, length (2), precision (1), height (2), width (2).
    for (std::size_t i = 2; i + 9 < bytes.size(); ++i) {
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {
            // The header has height at offset 5 and width at offset 7, the reverse of the
            // parameter order.
            putBigEndian(&bytes[i + 5], height, 2);
            putBigEndian(&bytes[i + 7], width, 2);
            writeBytes(path, bytes);
            return;
        }
    }
    throw std::runtime_error("no frame header in the encoded JPEG");
}

void writePngClaiming(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> bytes = encodeSmall(".png");
    // Signature (8), IHDR length (4), "IHDR" (4), width (4), height (4), 5 more bytes, CRC.
    putBigEndian(&bytes[16], width, 4);
    putBigEndian(&bytes[20], height, 4);
    // The CRC covers the chunk type and its data, 4 + 13 = 17 bytes from offset 12, so it is
    // computed after both sizes are in place. With the old CRC a reader could reject the chunk
    // before looking at the size.
    putBigEndian(&bytes[29], pngCrc(&bytes[12], 17), 4);
    writeBytes(path, bytes);
}

void writeTiffClaiming(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height) {
    std::unique_ptr<TIFF, decltype(&TIFFClose)> tiff(TIFFOpen(path.c_str(), "w"), &TIFFClose);
    if (!tiff) {
        throw std::runtime_error("cannot write fixture " + path.string());
    }
    TIFF* t = tiff.get();
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    // One strip spans the whole claimed height, so a single strip entry describes the picture.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, height);
    const std::uint8_t strip[16] = {0x78, 0x9c, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01};
    // A raw strip is stored as given, without passing through the codec, so the claimed size costs
    // neither memory nor disk. A claim of 60000 x 60000 would mean 10.8 GB of pixels, while the
    // strip stays 16 bytes.
    if (TIFFWriteRawStrip(t, 0, const_cast<std::uint8_t*>(strip), sizeof strip) < 0) {
        throw std::runtime_error("cannot write fixture " + path.string());
    }
}

void setExifStrings(const std::filesystem::path& path,
                    const std::vector<std::pair<std::string, std::string>>& tags) {
    auto image = Exiv2::ImageFactory::open(path.string());
    // Loads the tags already in the file, so writing back keeps those that are not named here.
    image->readMetadata();
    Exiv2::ExifData& exif = image->exifData();
    for (const auto& [key, value] : tags) {
        // Replaces the tag or adds it when absent; Exiv2 parses the text into the type of the tag.
        exif[key] = value;
    }
    image->writeMetadata();
}

void writeExifSidecar(const std::filesystem::path& path, long width, long height, bool withLength) {
    // An exv file is Exiv2's container for metadata alone, so the dimensions below are mere tags
    // with no pixels behind them.
    auto image = Exiv2::ImageFactory::create(Exiv2::ImageType::exv, path.string());
    Exiv2::ExifData exif;
    exif["Exif.Image.ImageWidth"] = static_cast<uint32_t>(width);
    // Leaving the length out gives a file that states a width but no height.
    if (withLength) {
        exif["Exif.Image.ImageLength"] = static_cast<uint32_t>(height);
    }
    exif["Exif.Image.Make"] = "Test";
    image->setExifData(exif);
    image->writeMetadata();
}

} // namespace lumivant::test

#include "support/TestEnvironment.h"

namespace lumivant::test {

const std::filesystem::path& standardFixtures() {
    // The static initialiser runs once, on the first call, even with several threads. Every caller
    // gets the same folder, so a test that changed a file here would change what later tests read.
    static const std::filesystem::path dir = [] {
        const auto folder = makeTempDir("lumivant-imaging");
        const auto p3 = makeDisplayP3Profile();
        const cv::Mat image8 = makeGradient(64, 48, CV_8U);
        const cv::Mat image16 = makeGradient(64, 48, CV_16U);
        // The plain and P3 files start from the same gradient, so a difference between the two
        // PNGs comes from the embedded profile.
        writeWithProfile(folder / "plain.png", image8, {});
        writeWithProfile(folder / "plain.jpg", image8, {});
        writeWithProfile(folder / "p3.png", image8, p3);
        writeWithProfile(folder / "p3.jpg", image8, p3);
        writeTiff16(folder / "p3_16.tif", image16, p3);
        writeTiff16(folder / "plain_16.tif", image16, {});
        cv::imwrite((folder / "plain_16.png").string(), image16);
        return folder;
    }();
    return dir;
}

} // namespace lumivant::test
