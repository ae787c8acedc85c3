#pragma once
// The registered class version of every versioned type of the edit state. The JSON of an object
// is written with, and gated by, these numbers; a type without an entry is written with version 0.
// The table is filled during static initialisation, before any archive runs.
#include <cereal/archives/json.hpp>
#include <cereal/details/helpers.hpp>
#include <cereal/details/traits.hpp>
#include <cereal/cereal.hpp>

#include "state/CropSettings.h"
#include "state/PatchState.h"
#include "state/RangedValue.h"
#include "state/RawSettings.h"

CEREAL_CLASS_VERSION(lumivant::states::Cut, 1)
CEREAL_CLASS_VERSION(lumivant::states::PatchState, 2)

CEREAL_CLASS_VERSION(AppleRawSettings, 1)
CEREAL_CLASS_VERSION(LumRawSettings, 1)
CEREAL_CLASS_VERSION(ToneSettings, 1)
CEREAL_CLASS_VERSION(SourceSettings, 1)
CEREAL_CLASS_VERSION(CropSettings, 2)
CEREAL_CLASS_VERSION(CropParams, 1)
