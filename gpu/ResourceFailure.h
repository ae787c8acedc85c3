#pragma once
// Device operations that fail for a cause of the host's or of the image's rather than of the
// device: an image larger than the device takes, or memory that ran out (on a CPU device the
// device's memory is the host's). Their texts say what happened, in words, so that no caller
// reports such a failure as a broken GPU.
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>

namespace lumivant {

enum class ResourceFailure { none, image_too_large, out_of_memory };

// The cause an OpenCL status names: CL_INVALID_IMAGE_SIZE an image too large; the allocation
// failures (CL_MEM_OBJECT_ALLOCATION_FAILURE, CL_OUT_OF_RESOURCES, CL_OUT_OF_HOST_MEMORY,
// CL_INVALID_BUFFER_SIZE) memory that ran out; none for any other status.
ResourceFailure resource_failure_of(int status);

// "image side 4,000,000 exceeds the device's largest image (16384)".
std::string image_side_text(std::uint64_t side, std::uint64_t largest);
// "not enough memory for <what> (1,049 MB)".
std::string not_enough_memory_text(const std::string& what, std::uint64_t bytes);
// A number with its thousands grouped by commas: 4,000,000.
std::string grouped(std::uint64_t value);

class resource_error : public std::runtime_error {
public:
    resource_error(ResourceFailure cause, const std::string& text) : std::runtime_error(text), cause_(cause) {}
    ResourceFailure cause() const { return cause_; }

private:
    ResourceFailure cause_;
};

// The cause an exception carries: a resource_error's, a memory_exception's, out_of_memory for a bad_alloc; else none.
ResourceFailure resource_failure_of(const std::exception& e);

} // namespace lumivant
