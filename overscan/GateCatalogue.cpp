/*
 * Expands the constant format table into bundle definitions and serves them, along with two
 * instant-film records, as references to function-local statics. The first gate_catalogue() call
 * runs make_bundle for each table row; later calls return the same vector, so references into it
 * hold until exit. Layers receive an image-set index, not pixels, so building a bundle never reads
 * the artwork; OverscanLayerDefinition::images() resolves the index on demand.
 */
#include "overscan/GateCatalogue.h"

#include "gpu/Error.h"
#include "overscan/GateFormats.h"

#include <stdexcept>

namespace lumivant {

namespace {

states::PatchState layer_record(std::string_view id, std::string_view name) {
    states::PatchState patch;
    patch.enabled = true;
    patch.id = std::string(id);
    patch.name = std::string(name);
    return patch;
}

math::float2 point(int x, int y) {
    return {static_cast<float>(x), static_cast<float>(y)};
}

OverscanBundleDefinition make_bundle(std::size_t index) {
    using namespace gate_formats;
    const GateFormat& f = kFormats[index];
    OverscanBundleDefinition bundle;
    bundle.id = std::string(f.id);
    bundle.name = std::string(f.name);
    bundle.tags = {0, 1};
    bundle.aspect_ratio = f.aspect_ratio;
    // Corners go in by position and share one type, so the compiler can't catch a wrong order;
    // center() and window_size() read specific corners.
    bundle.geometry = GateGeometry{point(f.frame_width, f.frame_height), point(f.window_left, f.window_top),
                                   point(f.window_left, f.window_bottom), point(f.window_right, f.window_bottom),
                                   point(f.window_right, f.window_top)};
    for (std::size_t s = 0; s < kShapeCount; ++s) {
        // The shape's position doubles as its layer number, so kShapes must keep the order of the
        // image sets: format 1, shape 2 gives set 1 * 6 + 2 = 8.
        bundle.shapes.push_back({layer_record(kShapes[s].id, kShapes[s].name), set_index(index, s), true, true, nullptr});
    }
    const auto perforation = layer_record(f.perforation_id, f.perforation_name);
    // Both strips share one record and the same sides and differ in their set: 10 and 11 for
    // format 1.
    bundle.negative_perforation = {perforation, set_index(index, kNegativeStripLayer), f.perforation_left,
                                   f.perforation_right, nullptr};
    bundle.positive_perforation = {perforation, set_index(index, kPositiveStripLayer), f.perforation_left,
                                   f.perforation_right, nullptr};
    bundle.perforation_exposure = f.perforation_exposure;
    return bundle;
}

} // namespace

const OverscanLayerDefinition& OverscanBundleDefinition::find_shape(const std::string& shape_id) const {
    for (const auto& shape : shapes) {
        if (shape.patch.id == shape_id) {
            return shape;
        }
    }
    // The Error supplies the text alone; callers catch a plain runtime_error without the code.
    const Error error(make_error_code(error_code::not_found), format_error_message("Gate %s not found: ", shape_id.c_str()));
    throw std::runtime_error(error.message());
}

const std::vector<OverscanBundleDefinition>& gate_catalogue() {
    static const std::vector<OverscanBundleDefinition> catalogue = [] {
        std::vector<OverscanBundleDefinition> bundles;
        for (std::size_t i = 0; i < gate_formats::kFormatCount; ++i) {
            bundles.push_back(make_bundle(i));
        }
        return bundles;
    }();
    return catalogue;
}

const states::PatchState& polaroid_perforation() {
    static const states::PatchState record =
        layer_record(gate_formats::kPolaroidPerforationId, gate_formats::kPolaroidPerforationName);
    return record;
}

const GateGeometry& square_gate_geometry() {
    static const GateGeometry geometry{point(4096, 4096), point(700, 880), point(700, 3790), point(3450, 3790),
                                       point(3450, 880)};
    return geometry;
}

} // namespace lumivant
