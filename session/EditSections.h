#pragma once
// Which renderer inputs two edit states call for: each section of an edit feeds one input of the
// document renderer (raw settings, crop, raw tone, source, film state; see change_kind).
#include "state/EditSettings.h"

#include <cstdint>

namespace lumivant::edit_sections {

// Bit (1 << kind) for every change kind whose section differs between the two edits. Request
// flags are not compared; the film states are compared as the catalog writes them, and the crops
// by the image they cut (sameCroppedImage).
std::uint32_t differingInputs(const EditSettings& a, const EditSettings& b);

// The first renderer input of the bits (1 << kind), in the order the renderer works; none for none.
std::int32_t earliestInput(std::uint32_t inputs);

// The two crops cut the same image from a source: both are off, or both on with the same
// transforms and rectangle. The proportions only guide the crop editor (the crop tool fills in the
// image's own once its size is known), so they never make the image prepared again.
bool sameCroppedImage(const CropSettings& a, const CropSettings& b);

// The two crops are one edit: they differ at most in where the change came from (from_editor). A
// commit of the crop the renderer already has (crop mode left unchanged) is then no edit.
bool sameCropEdit(const CropSettings& a, const CropSettings& b);

} // namespace lumivant::edit_sections
