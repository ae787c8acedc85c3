#pragma once
// Binds a kernel's arguments by index and computes the launch sizes of a piece of work.
// Armadillo and the small vectors are only forward-declared here: include "gpu/Math.h" (or
// <armadillo>) where values of those types are made.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace arma {
template <typename eT>
class Mat;
template <typename eT>
class Col;
} // namespace arma

namespace lumivant {

class TextureHolder;
class MemoryHolder;

namespace math {
class float2;
class float3;
class float4;
} // namespace math

class CommandEncoder {
public:
    struct Size {
        std::uint64_t width = 0;
        std::uint64_t height = 0;
        std::uint64_t depth = 0;
        bool operator==(const Size&) const = default;
    };
    struct ComputeSize {
        std::array<std::uint64_t, 3> grid{0, 0, 0};  // global work size x, y, z
        std::array<std::uint64_t, 3> block{1, 1, 1}; // work-group size x, y, z
        std::uint64_t threads_in_grid = 0;           // number of work groups (x * y)
        bool operator==(const ComputeSize&) const = default;
    };

    virtual ~CommandEncoder() = default;

    // The kernel's largest work-group size on the queue's device.
    virtual std::size_t get_block_max_size() const = 0;
    virtual ComputeSize get_compute_size(const std::shared_ptr<TextureHolder>& texture) const;
    virtual ComputeSize get_compute_size(const Size& size) const;
    // The work-size rule for the kernel's work-group limit (see compute_size).
    virtual ComputeSize get_compute_size(std::uint64_t width, std::uint64_t height, std::uint64_t depth) const;

    // Bool vectors pass one 32-bit 0/1 per component; three components are padded to four.
    virtual void set(const std::array<bool, 4>& value, int index);
    virtual void set(const std::array<bool, 3>& value, int index);
    virtual void set(const std::array<bool, 2>& value, int index);
    // Vectors of 2, 3 or 4 components (three padded with a zero to 16 bytes).
    virtual void set(const arma::Col<float>& value, int index);
    virtual void set(const arma::Col<std::int32_t>& value, int index);
    // 4x4, 3x3 or 2x2 float matrices, as their floats in storage order.
    virtual void set(const arma::Mat<float>& value, int index);
    virtual void set(const math::float4& value, int index);
    virtual void set(const math::float3& value, int index); // x, y, z and a zero
    virtual void set(const math::float2& value, int index);
    virtual void set(float value, int index);
    virtual void set(std::int32_t value, int index);
    virtual void set(std::int16_t value, int index);
    virtual void set(std::int8_t value, int index);
    virtual void set(std::uint32_t value, int index);
    virtual void set(std::uint16_t value, int index);
    virtual void set(std::uint8_t value, int index);
    virtual void set(char value, int index);
    virtual void set(bool value, int index); // a 32-bit integer 1 or 0
    virtual void set(const void* bytes, std::size_t size, int index) = 0;
    virtual void set(const std::shared_ptr<MemoryHolder>& buffer, int index) = 0;
    virtual void set(const std::shared_ptr<TextureHolder>& texture, int index) = 0;

    // The work-size rule: work groups of m = block_max items (16 wide up to 256, m/16 x 16 up to
    // 1024, m/32 x 32 above), the grid rounded up to whole groups. A limit below 16 gives a
    // block height of 1, never 0.
    static ComputeSize compute_size(std::size_t block_max, std::uint64_t width, std::uint64_t height,
                                    std::uint64_t depth);
};

} // namespace lumivant
