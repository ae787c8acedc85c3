/*
 * Sorts OpenCL statuses and C++ exceptions into a few resource causes and builds the matching
 * message texts.
 */
#include "gpu/ResourceFailure.h"

#include "gpu/TextureHolder.h"

#include <CL/cl.h>
#include <fmt/format.h>

#include <new>

namespace lumivant {

ResourceFailure resource_failure_of(int status) {
    switch (status) {
    case CL_INVALID_IMAGE_SIZE:
        return ResourceFailure::image_too_large;
    case CL_MEM_OBJECT_ALLOCATION_FAILURE:
    case CL_OUT_OF_RESOURCES:
    case CL_OUT_OF_HOST_MEMORY:
    case CL_INVALID_BUFFER_SIZE:
        return ResourceFailure::out_of_memory;
    // Other statuses, success included, are no resource failure.
    default:
        return ResourceFailure::none;
    }
}

std::string grouped(std::uint64_t value) {
    const std::string digits = std::to_string(value);
    std::string text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where a multiple of three digits remains: 4000000 gets one at i = 1 (6
        // left) and i = 4 (3 left). The i > 0 test keeps 123456 from starting with one.
        if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
        text += digits[i];
    }
    return text;
}

std::string image_side_text(std::uint64_t side, std::uint64_t largest) {
    return fmt::format("image side {} exceeds the device's largest image ({})", grouped(side), largest);
}

std::string not_enough_memory_text(const std::string& what, std::uint64_t bytes) {
    // Rounds up to whole units of 1,048,576 bytes, so 1 byte reads as 1 MB and 1,048,577 bytes as
    // 2 MB.
    const std::uint64_t megabytes = (bytes + (1u << 20) - 1) >> 20;
    return fmt::format("not enough memory for {} ({} MB)", what, grouped(megabytes));
}

// Exceptions that carry their own cause are asked first; a bad_alloc carries none, so its type
// decides.
ResourceFailure resource_failure_of(const std::exception& e) {
    if (const auto* resource = dynamic_cast<const resource_error*>(&e)) return resource->cause();
    if (const auto* memory = dynamic_cast<const texture::memory_exception*>(&e)) return memory->cause();
    if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) return ResourceFailure::out_of_memory;
    return ResourceFailure::none;
}

} // namespace lumivant
