#pragma once
// A square LUT image (c x c tiles of N x N texels, N = c²) held as a texture, for tests that
// compare a host conversion with the device's conversion of the same square. Header-only: link
// lumivant_gpu to use it.
#include "gpu/CLut.h"
#include "gpu/TextureInput.h"

#include <cmath>
#include <cstdint>
#include <memory>

namespace lumivant::test {

class SquareLutInput : public CLut, public TextureInput {
public:
    explicit SquareLutInput(const void* command_queue) : TextureInput(command_queue, TextureDesc::rgba32float) {}
    const std::shared_ptr<TextureHolder>& get_texture() const override { return TextureInput::get_texture(); }
    std::shared_ptr<TextureHolder>& get_texture() override { return TextureInput::get_texture(); }
    // N of the texture loaded last: the square's side is c³.
    std::uint64_t get_lut_size() const override {
        const auto& texture = TextureInput::get_texture();
        if (!texture)
            return 0;
        const auto tiles = static_cast<std::uint64_t>(std::lround(std::cbrt(static_cast<double>(texture->get_width()))));
        return tiles * tiles;
    }
    Type get_lut_type() const override { return lut_2d; }
};

} // namespace lumivant::test
