#include "imaging/ImageCodecs.h"

#include "imaging/PngDecode.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp> // flag constants only: the library is opened below

#include <dlfcn.h>

#include <cstdlib>

#include <mutex>
#include <thread>

namespace lumivant::codecs {

namespace {

// The library's own entry points, by their C++ names (the library is OpenCV 4's, built with the
// same standard library as this program).
using ReadFunction = cv::Mat (*)(const std::string&, int);
using WriteFunction = bool (*)(const std::string&, cv::InputArray, const std::vector<int>&);
using DecodeFunction = cv::Mat (*)(cv::InputArray, int);
using EncodeFunction = bool (*)(const std::string&, cv::InputArray, std::vector<uchar>&, const std::vector<int>&);

struct Codecs {
    ReadFunction read = nullptr;
    WriteFunction write = nullptr;
    DecodeFunction decode = nullptr;
    EncodeFunction encode = nullptr;
    std::string error; // why they could not be loaded; empty when loaded
};

template <class Function> Function symbol(void* library, const char* name, std::string& error) {
    void* found = dlsym(library, name);
    if (found == nullptr && error.empty()) {
        error = std::string("missing ") + name;
    }
    return reinterpret_cast<Function>(found);
}

Codecs load() {
    Codecs codecs;
    // Never closed: decoded images may hold the library's allocators until the process ends.
    void* library = dlopen(LUMIVANT_IMGCODECS_LIBRARY, RTLD_LAZY | RTLD_LOCAL);
    if (library == nullptr) {
        const char* why = dlerror();
        codecs.error = why != nullptr ? why : "cannot be opened";
        return codecs;
    }
    codecs.read = symbol<ReadFunction>(library, "_ZN2cv6imreadERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEEi",
                                       codecs.error);
    codecs.write = symbol<WriteFunction>(
        library, "_ZN2cv7imwriteERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEERKNS_11_InputArrayERKSt6vectorIiSaIiEE",
        codecs.error);
    codecs.decode = symbol<DecodeFunction>(library, "_ZN2cv8imdecodeERKNS_11_InputArrayEi", codecs.error);
    codecs.encode = symbol<EncodeFunction>(
        library,
        "_ZN2cv8imencodeERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEERKNS_11_InputArrayERSt6vectorIhSaIhEERKSB_IiSaIiEE",
        codecs.error);
    return codecs;
}

const Codecs& codecs() {
    static const Codecs loaded = load(); // a second caller waits for the first one's load
    if (!loaded.error.empty()) {
        throw cv::Exception(cv::Error::StsError, "the image codecs could not be loaded: " + loaded.error, "codecs",
                            __FILE__, __LINE__);
    }
    return loaded;
}

} // namespace

cv::Mat imread(const std::string& path, int flags) { return codecs().read(path, flags); }

bool imwrite(const std::string& path, cv::InputArray image, const std::vector<int>& params) {
    return codecs().write(path, image, params);
}

cv::Mat imdecode(cv::InputArray bytes, int flags) {
    if (flags == cv::IMREAD_UNCHANGED && bytes.kind() != cv::_InputArray::NONE) {
        // The program's own look-up images and artwork: read without loading the library.
        cv::Mat plain = decodePlainPng(bytes.getMat());
        if (!plain.empty()) return plain;
    }
    return codecs().decode(bytes, flags);
}

bool imencode(const std::string& extension, cv::InputArray image, std::vector<uchar>& bytes,
              const std::vector<int>& params) {
    return codecs().encode(extension, image, bytes, params);
}

void raiseSideLimits(std::uint64_t longest) {
    const std::string value = std::to_string(longest);
    ::setenv("OPENCV_IO_MAX_IMAGE_WIDTH", value.c_str(), 0);
    ::setenv("OPENCV_IO_MAX_IMAGE_HEIGHT", value.c_str(), 0);
}

SideLimits sideLimits() {
    // As the library parses them: a plain decimal count, else its default.
    const auto limit = [](const char* name) -> std::uint64_t {
        constexpr std::uint64_t kLibraryDefault = std::uint64_t{1} << 20;
        const char* text = std::getenv(name);
        if (text == nullptr || *text == '\0') return kLibraryDefault;
        char* end = nullptr;
        const unsigned long long value = std::strtoull(text, &end, 10);
        return end != nullptr && *end == '\0' ? value : kLibraryDefault;
    };
    return {limit("OPENCV_IO_MAX_IMAGE_WIDTH"), limit("OPENCV_IO_MAX_IMAGE_HEIGHT")};
}

void preloadInBackground() {
    std::thread([] {
        try {
            codecs();
        } catch (const cv::Exception&) {
            // Told to whoever decodes first.
        }
    }).detach();
}

} // namespace lumivant::codecs
