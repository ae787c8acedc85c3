/*
 * Each film-damage kind has one constant record, built on the first call and returned by reference
 * afterwards.
 */
#include "state/AssetDefaults.h"

namespace lumivant::states {

namespace {

PatchState kind_defaults(const char* id, const char* name) {
    PatchState state;
    state.enabled = true;
    state.id = id;
    state.name = name;
    return state;
}

} // namespace

const PatchState& dustPatchDefaults() {
    static const PatchState state = kind_defaults("dust", "Dust");
    return state;
}

const PatchState& hairsPatchDefaults() {
    static const PatchState state = kind_defaults("hairs", "Hairs");
    return state;
}

const PatchState& scratchesPatchDefaults() {
    // The lambda fills the fields before the static is initialised, so the record can be const and
    // the language's once-only initialisation covers the changed values too.
    static const PatchState state = [] {
        auto s = kind_defaults("scratches", "Scratches");
        s.amount = {2.0f, 0.0f, 128.0f, 0.0f, 128.0f};
        s.size_balance = {25.0f, 0.0f, 100.0f, 0.0f, 1.0f};
        s.scale = {20.0f, 0.0f, 100.0f, 0.0f, 1.0f};
        s.random_warp = false;
        s.random_angle = false;
        return s;
    }();
    return state;
}

// The list holds copies, so a caller may change its entries without touching the shared records.
std::vector<PatchState> builtinPatchDefaults() {
    return {dustPatchDefaults(), hairsPatchDefaults(), scratchesPatchDefaults()};
}

} // namespace lumivant::states
