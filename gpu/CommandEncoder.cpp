/*
 * Works out how large a kernel launch must be and turns C++ values into the byte layouts that
 * OpenCL kernel arguments use. The get_compute_size overloads all end in compute_size, with the
 * encoder's own block limit. The typed set overloads convert their value where the layouts differ
 * and pass address, byte count and index to the raw set. The parameter_for overloads describe the
 * same values by kind and OpenCL type name, so a change to the layout in one set needs the
 * matching change there. bind_next does both steps for a texture at the next free index.
 */
#include "gpu/CommandEncoder.h"

#include "gpu/Math.h"
#include "gpu/TextureHolder.h"
#include "state/ColorSpace.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace lumivant {

// Derives the work-group shape from m, the most items a group may hold, and rounds the image up to
// whole groups. An m of 256 gives 16 x 16, 512 gives 32 x 16 and 2048 gives 64 x 32. The integer
// divisions keep the product at or below m: 600 gives 37 x 16 = 592.
CommandEncoder::ComputeSize CommandEncoder::compute_size(std::size_t m, std::uint64_t w, std::uint64_t h, std::uint64_t d) {
    ComputeSize result;
    if (m <= 256) {
        // The lower bounds of 1 matter for small limits: m = 8 gives 8 x 1, and m = 0 gives 1 x 1
        // instead of a division by zero below.
        result.block = {std::min<std::uint64_t>(16, std::max<std::size_t>(m, 1)), std::max<std::uint64_t>(m / 16, 1), 1};
    } else if (m <= 1024) {
        result.block = {m / 16, 16, 1};
    } else {
        result.block = {m / 32, 32, 1};
    }
    // Rounds up, because OpenCL 1.x needs a global size that is a multiple of the local size. With
    // 16 x 16 blocks, 1920 x 1080 becomes 120 x 68 blocks and a grid of 1920 x 1088, so the kernel
    // also runs for eight rows beyond the image.
    const std::uint64_t bx = (w + result.block[0] - 1) / result.block[0];
    const std::uint64_t by = (h + result.block[1] - 1) / result.block[1];
    result.grid = {result.block[0] * bx, result.block[1] * by, std::max<std::uint64_t>(d, 1)};
    // Counts the blocks of one slice, 8160 in the example above; the depth is not multiplied in.
    result.threads_in_grid = bx * by;
    return result;
}

CommandEncoder::ComputeSize CommandEncoder::get_compute_size(const std::shared_ptr<TextureHolder>& texture) const {
    if (!texture) {
        // Without a texture the grid is 0 x 0 x 1 with no blocks, as only the depth is raised to
        // 1.
        return get_compute_size(0, 0, 0);
    }
    return get_compute_size(texture->get_width(), texture->get_height(), texture->get_depth());
}

CommandEncoder::ComputeSize CommandEncoder::get_compute_size(const Size& size) const {
    return get_compute_size(size.width, size.height, size.depth);
}

CommandEncoder::ComputeSize CommandEncoder::get_compute_size(std::uint64_t width, std::uint64_t height,
                                                             std::uint64_t depth) const {
    return compute_size(get_block_max_size(), width, height, depth);
}

namespace {
// Widens each bool to a 32-bit int, since OpenCL does not allow bool as a kernel argument type.
// Three flags take four ints because an int3 occupies 16 bytes; the fourth stays 0.
template <std::size_t N>
std::array<std::int32_t, (N == 3 ? 4 : N)> bools_as_ints(const std::array<bool, N>& value) {
    std::array<std::int32_t, (N == 3 ? 4 : N)> out{};
    for (std::size_t i = 0; i < N; ++i) {
        out[i] = value[i] ? 1 : 0;
    }
    return out;
}

template <typename T>
void set_vector(CommandEncoder& encoder, const arma::Col<T>& value, int index) {
    if (value.n_elem < 2 || value.n_elem > 4) {
        throw std::runtime_error("Unable to pass a vector of " + std::to_string(value.n_elem) +
                                 " components at index: " + std::to_string(index));
    }
    std::array<T, 4> out{};
    std::copy_n(value.memptr(), value.n_elem, out.begin());
    // Two components are sent as two, while three are sent as four with a zero at the end: a float
    // vector of 3 takes 16 bytes, not 12.
    const std::size_t count = value.n_elem == 2 ? 2 : 4;
    encoder.set(out.data(), count * sizeof(T), index);
}
} // namespace

static_assert(sizeof(LMVT_StreamSpace) == 240, "the stream-space record is 240 bytes on both sides");

void CommandEncoder::set(const ColorSpace& space, int index) {
    // Starts zeroed, so that a member not assigned below reaches the kernel as 0 and not as
    // leftover stack bytes.
    LMVT_StreamSpace record{};
    record.type = space.type;
    record.expandable = static_cast<std::uint32_t>(space.expandable);
    record.transform_func.is_identity = static_cast<std::uint32_t>(space.transform_func.is_identity);
    // The source decides how many elements are copied, so the record's array must have room for
    // all of them.
    std::copy(space.transform_func.cs_forward_matrix.begin(), space.transform_func.cs_forward_matrix.end(),
              record.transform_func.cs_forward_matrix);
    std::copy(space.transform_func.cs_inverse_matrix.begin(), space.transform_func.cs_inverse_matrix.end(),
              record.transform_func.cs_inverse_matrix);
    record.transform_func.cs_params = {space.transform_func.gamma, space.transform_func.log};
    record.transform_lut.is_identity = static_cast<std::uint32_t>(space.transform_lut.is_identity);
    const auto table = [](const LutParameters& lut) { return LMVT_LutParameters{lut.enabled, lut.size, lut.channels}; };
    record.transform_lut.forward = table(space.transform_lut.forward);
    record.transform_lut.inverse = table(space.transform_lut.inverse);
    set(&record, sizeof(record), index);
}

void CommandEncoder::set(const std::array<bool, 4>& value, int index) {
    auto ints = bools_as_ints(value);
    set(ints.data(), sizeof(ints), index);
}

void CommandEncoder::set(const std::array<bool, 3>& value, int index) {
    auto ints = bools_as_ints(value);
    set(ints.data(), sizeof(ints), index);
}

void CommandEncoder::set(const std::array<bool, 2>& value, int index) {
    auto ints = bools_as_ints(value);
    set(ints.data(), sizeof(ints), index);
}

void CommandEncoder::set(const arma::Col<float>& value, int index) {
    set_vector(*this, value, index);
}

void CommandEncoder::set(const arma::Col<std::int32_t>& value, int index) {
    set_vector(*this, value, index);
}

// Only the element count is checked, not the shape. Armadillo stores by column, so the kernel
// receives the first column first. Nine elements go as 36 packed bytes, without the padding a
// three-component vector gets.
void CommandEncoder::set(const arma::Mat<float>& value, int index) {
    if (value.n_elem != 16 && value.n_elem != 9 && value.n_elem != 4) {
        throw std::runtime_error("Unable to pass a matrix of " + std::to_string(value.n_elem) +
                                 " elements at index: " + std::to_string(index));
    }
    set(value.memptr(), value.n_elem * sizeof(float), index);
}

void CommandEncoder::set(const math::float4& value, int index) {
    const float out[4] = {value.x.get(), value.y.get(), value.z.get(), value.w.get()};
    set(out, sizeof(out), index);
}

void CommandEncoder::set(const math::float3& value, int index) {
    // The fourth float fills the 16 bytes that OpenCL gives a float3.
    const float out[4] = {value.x.get(), value.y.get(), value.z.get(), 0.0f};
    set(out, sizeof(out), index);
}

void CommandEncoder::set(const math::float2& value, int index) {
    const float out[2] = {value.x.get(), value.y.get()};
    set(out, sizeof(out), index);
}

void CommandEncoder::set(float value, int index) {
    set(&value, sizeof(value), index);
}
void CommandEncoder::set(std::int32_t value, int index) {
    set(&value, sizeof(value), index);
}
void CommandEncoder::set(std::int16_t value, int index) {
    set(&value, sizeof(value), index);
}
void CommandEncoder::set(std::int8_t value, int index) {
    set(&value, sizeof(value), index);
}
void CommandEncoder::set(std::uint32_t value, int index) {
    set(&value, sizeof(value), index);
}
void CommandEncoder::set(std::uint16_t value, int index) {
    set(&value, sizeof(value), index);
}
void CommandEncoder::set(std::uint8_t value, int index) {
    set(&value, sizeof(value), index);
}
void CommandEncoder::set(char value, int index) {
    set(&value, sizeof(value), index);
}
// Sent as a 4-byte int, matching the "int" that parameter_for(bool) reports.
void CommandEncoder::set(bool value, int index) {
    const std::int32_t as_int = value ? 1 : 0;
    set(&as_int, sizeof(as_int), index);
}

// Accepts every index and description; bind_next calls it before the texture is set.
void CommandEncoder::check_parameter(int, const Parameter&) const {}

namespace {
CommandEncoder::Parameter value_of(std::string type) { return {CommandEncoder::Parameter::value, std::move(type)}; }
// "float2" for a two-component vector; three components travel as the 16-byte three-vector.
std::string vector_of(const char* scalar, std::size_t components) { return scalar + std::to_string(components); }
} // namespace

CommandEncoder::Parameter CommandEncoder::parameter_for(const std::array<bool, 4>&) { return value_of("int4"); }
CommandEncoder::Parameter CommandEncoder::parameter_for(const std::array<bool, 3>&) { return value_of("int3"); }
CommandEncoder::Parameter CommandEncoder::parameter_for(const std::array<bool, 2>&) { return value_of("int2"); }
// The name follows the length at run time, so 3 elements give "float3". Lengths outside 2 to 4
// also get a name here; it is set_vector that rejects them.
CommandEncoder::Parameter CommandEncoder::parameter_for(const arma::Col<float>& value) {
    return value_of(vector_of("float", value.n_elem));
}
CommandEncoder::Parameter CommandEncoder::parameter_for(const arma::Col<std::int32_t>& value) {
    return value_of(vector_of("int", value.n_elem));
}
// Described as a record without a type name, since the matrix travels as raw bytes.
CommandEncoder::Parameter CommandEncoder::parameter_for(const arma::Mat<float>&) { return {Parameter::record, {}}; }
CommandEncoder::Parameter CommandEncoder::parameter_for(const math::float4&) { return value_of("float4"); }
CommandEncoder::Parameter CommandEncoder::parameter_for(const math::float3&) { return value_of("float3"); }
CommandEncoder::Parameter CommandEncoder::parameter_for(const math::float2&) { return value_of("float2"); }
CommandEncoder::Parameter CommandEncoder::parameter_for(float) { return value_of("float"); }
CommandEncoder::Parameter CommandEncoder::parameter_for(std::int32_t) { return value_of("int"); }
CommandEncoder::Parameter CommandEncoder::parameter_for(std::int16_t) { return value_of("short"); }
CommandEncoder::Parameter CommandEncoder::parameter_for(std::int8_t) { return value_of("char"); }
CommandEncoder::Parameter CommandEncoder::parameter_for(std::uint32_t) { return value_of("uint"); }
CommandEncoder::Parameter CommandEncoder::parameter_for(std::uint16_t) { return value_of("ushort"); }
CommandEncoder::Parameter CommandEncoder::parameter_for(std::uint8_t) { return value_of("uchar"); }
CommandEncoder::Parameter CommandEncoder::parameter_for(char) { return value_of("char"); }
CommandEncoder::Parameter CommandEncoder::parameter_for(bool) { return {Parameter::flag, "int"}; }
CommandEncoder::Parameter CommandEncoder::parameter_for(const Bytes&) { return {Parameter::record, {}}; }
CommandEncoder::Parameter CommandEncoder::parameter_for(const ColorSpace&) { return {Parameter::record, {}}; }
CommandEncoder::Parameter CommandEncoder::parameter_for(const std::shared_ptr<MemoryHolder>&) {
    return {Parameter::buffer, {}};
}
// A texture stored as a buffer takes two kernel arguments and an image takes one; a null texture
// counts as one.
int CommandEncoder::argument_count(const std::shared_ptr<TextureHolder>& texture) {
    return texture && texture->get_storage() == TextureStorage::buffer ? 2 : 1;
}

// Describes the arguments to check_parameter before binding. With next_ at 3, a buffer-stored
// texture is described as texels at 3 and an int4 at 4, an image only at 3. Kernel signatures must
// therefore leave room for the second argument when the storage is a buffer.
void CommandEncoder::bind_next(const std::shared_ptr<TextureHolder>& texture) {
    const int index = next_;
    if (argument_count(texture) == 2) {
        check_parameter(index, {Parameter::texels, {}});
        check_parameter(index + 1, value_of("int4"));
    } else {
        check_parameter(index, {Parameter::image, {}});
    }
    set(texture, index);
}

} // namespace lumivant
