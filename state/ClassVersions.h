#pragma once
// The registered class version of every versioned type of the edit state. The JSON of an object
// is written with, and gated by, these numbers; a versioned type without an entry
// (Camera::Exposure, ColorHead::Blending, TimeCurve) is written with version 0. The table is
// filled during static initialisation, before any archive runs.
#include <cereal/archives/json.hpp>
#include <cereal/cereal.hpp>

#include "state/EditSettings.h"

CEREAL_CLASS_VERSION(EditSettings, 1)
CEREAL_CLASS_VERSION(lumivant::State, 7)
CEREAL_CLASS_VERSION(lumivant::states::Input, 8)
CEREAL_CLASS_VERSION(lumivant::states::Camera, 2)
CEREAL_CLASS_VERSION(lumivant::states::WhiteBalance, 1)
CEREAL_CLASS_VERSION(lumivant::states::CAReduction, 1)
CEREAL_CLASS_VERSION(lumivant::states::Developer, 2)
CEREAL_CLASS_VERSION(lumivant::states::CLutFile, 3) // its JSON carries no version
CEREAL_CLASS_VERSION(lumivant::states::FilmProfile, 3)
CEREAL_CLASS_VERSION(lumivant::states::FilmCompression, 1)
CEREAL_CLASS_VERSION(lumivant::states::Expand, 2)
CEREAL_CLASS_VERSION(lumivant::states::Cut, 1)
CEREAL_CLASS_VERSION(lumivant::states::Print, 5)
CEREAL_CLASS_VERSION(lumivant::states::ColorHead, 2)
CEREAL_CLASS_VERSION(lumivant::states::SplitToning, 2)
CEREAL_CLASS_VERSION(lumivant::states::Grain, 5)
CEREAL_CLASS_VERSION(lumivant::states::Halation, 3)
CEREAL_CLASS_VERSION(lumivant::states::Bloom, 2)
CEREAL_CLASS_VERSION(lumivant::states::Vignette, 2)
CEREAL_CLASS_VERSION(lumivant::states::FilmBreath, 2)
CEREAL_CLASS_VERSION(lumivant::states::GateWeave, 2)
CEREAL_CLASS_VERSION(lumivant::states::FilmDamage, 3)
CEREAL_CLASS_VERSION(lumivant::states::PatchState, 2)
CEREAL_CLASS_VERSION(lumivant::states::Overscan, 2)
CEREAL_CLASS_VERSION(lumivant::states::Output, 4)
CEREAL_CLASS_VERSION(lumivant::states::FalseColors, 3)
CEREAL_CLASS_VERSION(lumivant::states::ClippingColors, 1)
CEREAL_CLASS_VERSION(lumivant::states::Export, 4)
CEREAL_CLASS_VERSION(AppleRawSettings, 1)
CEREAL_CLASS_VERSION(LumRawSettings, 1)
CEREAL_CLASS_VERSION(ToneSettings, 1)
CEREAL_CLASS_VERSION(SourceSettings, 1)
CEREAL_CLASS_VERSION(CropSettings, 2)
CEREAL_CLASS_VERSION(CropParams, 1)
CEREAL_CLASS_VERSION(PerspectiveParams, 1) // never part of a document
