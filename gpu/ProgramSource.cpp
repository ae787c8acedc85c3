/*
 * Gives out OpenCL program text in two ways. The main program is linked in and read directly, with
 * its hash; other sources are looked up at run time by a symbol name derived from their own name.
 * Both ways choose between an image and a buffer variant by TextureStorage.
 */
#include "gpu/ProgramSource.h"

#include "gpu/Hash.h"

#include <dlfcn.h>

#include <algorithm>
#include <iterator>
#include <stdexcept>

// Made at build time from framework/shaders/opencl/LumivantKernel.cl (see cmake/EmbedOpenCL.cmake).
extern "C" const char lumivant_embedded_kernel_source[];
extern "C" const std::uint32_t lumivant_embedded_kernel_source_len;
extern "C" const char lumivant_embedded_kernel_source_texture_buffers[];
extern "C" const std::uint32_t lumivant_embedded_kernel_source_texture_buffers_len;

namespace lumivant {

namespace {

const char* const kBufferSuffix = "_texture_buffers";

// The length comes from its own symbol, so the text needs no terminating zero. The view points at
// static data and stays valid.
std::string_view embedded_text(TextureStorage storage) {
    if (storage == TextureStorage::buffer) {
        return {lumivant_embedded_kernel_source_texture_buffers, lumivant_embedded_kernel_source_texture_buffers_len};
    }
    return {lumivant_embedded_kernel_source, lumivant_embedded_kernel_source_len};
}

} // namespace

std::uint64_t embeddedKernelSource(std::string& source, TextureStorage storage) {
    source.assign(embedded_text(storage));
    return fnv1a_hash(source);
}

// Both hashes are computed on the first call, whichever storage is asked for; initialisation of
// function statics is thread-safe.
std::uint64_t embeddedKernelSourceHash(TextureStorage storage) {
    static const std::uint64_t image = fnv1a_hash(embedded_text(TextureStorage::image));
    static const std::uint64_t buffer = fnv1a_hash(embedded_text(TextureStorage::buffer));
    return storage == TextureStorage::buffer ? buffer : image;
}

// For example "a/b.cl" is looked up as a_b_cl and a_b_cl_len, and for buffers first as
// a_b_cl_texture_buffers and a_b_cl_texture_buffers_len.
std::string embedded_kernel_source(const std::string& name, TextureStorage storage) {
    auto fail = [&name](const char* reason) {
        return std::runtime_error("could not find embedded opencl code for '" + name + "' error: " + reason);
    };
    if (name.size() > 9999) {
        throw fail("kernel source is not found");
    }
    std::string symbol = name;
    std::replace(symbol.begin(), symbol.end(), '.', '_');
    std::replace(symbol.begin(), symbol.end(), '/', '_');
    const std::string length_symbol = symbol + "_len";

    // A null path opens the running program itself, so the search covers its exported symbols and
    // those of globally loaded modules.
    void* self = ::dlopen(nullptr, RTLD_NOW);
    if (self == nullptr) {
        throw fail("embedding source is corrupted");
    }
    const void* text = symbol.empty() ? nullptr : ::dlsym(self, symbol.c_str());
    const void* length = symbol.empty() ? nullptr : ::dlsym(self, length_symbol.c_str());
    if (storage == TextureStorage::buffer && text != nullptr) {
        const std::string buffer_symbol = symbol + kBufferSuffix;
        const void* buffer_text = ::dlsym(self, buffer_symbol.c_str());
        const void* buffer_length = ::dlsym(self, (buffer_symbol + "_len").c_str());
        // Text and length are replaced only as a pair, so one variant's text is never cut to the
        // other's length.
        if (buffer_text != nullptr && buffer_length != nullptr) {
            text = buffer_text;
            length = buffer_length;
        }
    }
    ::dlclose(self);
    if (text == nullptr) {
        throw fail("kernel source is not found");
    }
    if (length == nullptr) {
        throw fail("kernel source size is wrong");
    }
    // The text is copied after dlclose, which is fine for the program's own handle: closing it
    // does not unmap the program.
    return std::string(static_cast<const char*>(text), *static_cast<const std::uint32_t*>(length));
}

// Stream buffer iterators take raw bytes from the current position and skip no whitespace; an
// exhausted stream gives an empty vector.
std::vector<std::uint8_t> read_file_bytes(std::istream& stream) {
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

} // namespace lumivant
