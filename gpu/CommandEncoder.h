#pragma once
// Binds a kernel's arguments, by index or in the order of its parameter list, and computes the
// launch sizes of a piece of work.
// Armadillo and the small vectors are only forward-declared here: include "gpu/Math.h" (or
// <armadillo>) where values of those types are made.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

namespace arma {
template <typename eT>
class Mat;
template <typename eT>
class Col;
} // namespace arma

namespace lumivant {

class TextureHolder;
class MemoryHolder;
struct ColorSpace;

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

    // The bytes of a record the kernel takes by value (a struct, a float16 matrix).
    struct Bytes {
        const void* data = nullptr;
        std::size_t size = 0;
    };
    template <typename T> static Bytes bytes_of(const T& record) {
        static_assert(std::is_trivially_copyable_v<T>, "only plain records pass as bytes");
        return {&record, sizeof(T)};
    }

    // What a host value needs as the kernel's parameter, for the check of an argument bound in order.
    struct Parameter {
        enum Kind {
            value,  // a scalar or vector of exactly this OpenCL type
            flag,   // a bool: a 32-bit "int" or "uint"
            buffer, // a pointer
            image,  // an image of any dimension
            texels, // the texel buffer of a texture in buffer storage (a pointer)
            record, // bytes: anything passed by value (the driver checks the size)
        };
        Kind kind = value;
        std::string type; // the OpenCL type of a value ("float", "uint", "float2")
    };

    virtual ~CommandEncoder() = default;

    // Binds the arguments in the order of the kernel's parameter list, starting after the last
    // argument bound since the binding began (at 0 when nothing is bound yet): a Kernel's setup()
    // continues after the source and destination textures. Each value is checked against the
    // kernel's parameter where the device reports parameter types; a value of another type, or
    // more values than the kernel has parameters, throws std::runtime_error naming the kernel
    // and the index. The check that every argument is bound at launch stays as it is.
    // A texture takes the arguments its storage needs: an image one, a buffer two (its texels
    // and an int4 of width, height, depth and pixel format; see gpu/kernels/texture.h).
    template <typename... Args> void bind(const Args&... args) { (bind_next(args), ...); }

    // The kernel's largest work-group size on the queue's device.
    virtual std::size_t get_block_max_size() const = 0;
    virtual ComputeSize get_compute_size(const std::shared_ptr<TextureHolder>& texture) const;
    virtual ComputeSize get_compute_size(const Size& size) const;
    // The work-size rule for the kernel's work-group limit (see compute_size).
    virtual ComputeSize get_compute_size(std::uint64_t width, std::uint64_t height, std::uint64_t depth) const;

    // The stream-space record of a colour space (LMVT_StreamSpace of state/ColorSpaceTypes.h, 240
    // bytes): type, expandable, the transform function (flag, two 4x4 matrices, gamma and log
    // parameters) and the table descriptors without their data.
    virtual void set(const ColorSpace& space, int index);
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
    void set(const Bytes& bytes, int index) { set(bytes.data, bytes.size, index); }
    virtual void set(const void* bytes, std::size_t size, int index) = 0;
    virtual void set(const std::shared_ptr<MemoryHolder>& buffer, int index) = 0;
    // A texture in buffer storage takes the arguments at index and index + 1.
    virtual void set(const std::shared_ptr<TextureHolder>& texture, int index) = 0;
    // How many kernel arguments the texture takes (1 for an image, 2 for a buffer).
    static int argument_count(const std::shared_ptr<TextureHolder>& texture);

    // The work-size rule: work groups of m = block_max items (16 wide up to 256, m/16 x 16 up to
    // 1024, m/32 x 32 above), the grid rounded up to whole groups. A limit below 16 gives a
    // block height of 1, never 0.
    static ComputeSize compute_size(std::size_t block_max, std::uint64_t width, std::uint64_t height,
                                    std::uint64_t depth);

protected:
    // Every setter ends in a leaf that calls this: bind() continues after the index.
    void bound_in_order(int index) { next_ = index + 1; }
    // A new binding: bind() starts again at argument 0.
    void restart_order() { next_ = 0; }
    // Throws when the kernel's parameter at the index cannot take the value; the default knows
    // no parameters and accepts everything.
    virtual void check_parameter(int index, const Parameter& parameter) const;

private:
    // The parameter each host value binds to (one per value type of the setters above).
    static Parameter parameter_for(const std::array<bool, 4>& value);
    static Parameter parameter_for(const std::array<bool, 3>& value);
    static Parameter parameter_for(const std::array<bool, 2>& value);
    static Parameter parameter_for(const arma::Col<float>& value);
    static Parameter parameter_for(const arma::Col<std::int32_t>& value);
    static Parameter parameter_for(const arma::Mat<float>& value);
    static Parameter parameter_for(const math::float4& value);
    static Parameter parameter_for(const math::float3& value);
    static Parameter parameter_for(const math::float2& value);
    static Parameter parameter_for(float value);
    static Parameter parameter_for(std::int32_t value);
    static Parameter parameter_for(std::int16_t value);
    static Parameter parameter_for(std::int8_t value);
    static Parameter parameter_for(std::uint32_t value);
    static Parameter parameter_for(std::uint16_t value);
    static Parameter parameter_for(std::uint8_t value);
    static Parameter parameter_for(char value);
    static Parameter parameter_for(bool value);
    static Parameter parameter_for(const Bytes& bytes);
    static Parameter parameter_for(const ColorSpace& space);
    static Parameter parameter_for(const std::shared_ptr<MemoryHolder>& buffer);

    template <typename T> void bind_next(const T& value) {
        const int index = next_;
        check_parameter(index, parameter_for(value));
        set(value, index);
    }
    void bind_next(const std::shared_ptr<TextureHolder>& texture);

    int next_ = 0;
};

} // namespace lumivant
