#include "gpu/ProgramSource.h"

#include "gpu/Hash.h"

#include <dlfcn.h>

#include <algorithm>
#include <iterator>
#include <stdexcept>

// Made at build time from framework/shaders/opencl/LumivantKernel.cl (see cmake/EmbedOpenCL.cmake).
extern "C" const char lumivant_embedded_kernel_source[];
extern "C" const std::uint32_t lumivant_embedded_kernel_source_len;

namespace lumivant {

std::uint64_t embeddedKernelSource(std::string& source) {
    source.assign(lumivant_embedded_kernel_source, lumivant_embedded_kernel_source_len);
    return fnv1a_hash(source);
}

std::uint64_t embeddedKernelSourceHash() {
    static const std::uint64_t hash =
        fnv1a_hash(std::string_view(lumivant_embedded_kernel_source, lumivant_embedded_kernel_source_len));
    return hash;
}

std::string embedded_kernel_source(const std::string& name) {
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

    void* self = ::dlopen(nullptr, RTLD_NOW);
    if (self == nullptr) {
        throw fail("embedding source is corrupted");
    }
    const void* text = symbol.empty() ? nullptr : ::dlsym(self, symbol.c_str());
    const void* length = symbol.empty() ? nullptr : ::dlsym(self, length_symbol.c_str());
    ::dlclose(self);
    if (text == nullptr) {
        throw fail("kernel source is not found");
    }
    if (length == nullptr) {
        throw fail("kernel source size is wrong");
    }
    return std::string(static_cast<const char*>(text), *static_cast<const std::uint32_t*>(length));
}

std::vector<std::uint8_t> read_file_bytes(std::istream& stream) {
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

} // namespace lumivant
