/*
 * Walks a state's JSON beside the JSON of a default-constructed State and corrects every
 * value/min/max record in place. The range comes from the record at the same position in the plain
 * state, or from the record itself where there is none. A number that a float can't hold ends the
 * walk at once, so on notFinite the records visited earlier may already be rewritten.
 */
#include "state/Json.h"
#include "state/presets/StateRanges.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace lumivant::presets {

namespace {

using Json = nlohmann::ordered_json;

bool isRangeRecord(const Json& node) {
    if (!node.is_object()) return false;
    for (const char* key : {"value", "min", "max"}) {
        const auto found = node.find(key);
        if (found == node.end() || !found->is_number()) return false;
    }
    return true;
}

// 1e39 is finite as a double but would overflow a float, so it is refused too.
bool finiteAsFloat(const Json& number) {
    const double value = number.get<double>();
    return std::isfinite(value) && std::fabs(value) <= std::numeric_limits<float>::max();
}

// Returns false on a non-finite number; sets `changed` when a record was corrected.
bool clampNode(Json& node, const Json* reference, bool& changed) {
    if (node.is_number_float()) return finiteAsFloat(node);
    if (node.is_array()) {
        for (std::size_t i = 0; i < node.size(); ++i) {
            // Entries past the end of the reference array get no counterpart and keep their own
            // range.
            const Json* counterpart =
                reference && reference->is_array() && i < reference->size() ? &(*reference)[i] : nullptr;
            if (!clampNode(node[i], counterpart, changed)) return false;
        }
        return true;
    }
    if (!node.is_object()) return true;
    for (auto& [key, child] : node.items()) {
        const Json* counterpart = nullptr;
        if (reference && reference->is_object()) {
            const auto found = reference->find(key);
            if (found != reference->end()) counterpart = &*found;
        }
        if (!clampNode(child, counterpart, changed)) return false;
    }
    // The children were checked first, so the clamp below never sees NaN or infinity.
    if (!isRangeRecord(node)) return true;
    const bool known = reference && isRangeRecord(*reference);
    const double min = known ? (*reference)["min"].get<double>() : node["min"].get<double>();
    const double max = known ? (*reference)["max"].get<double>() : node["max"].get<double>();
    const double value = node["value"].get<double>();
    // Some ranges run downwards (min above max).
    const double clamped = std::clamp(value, std::min(min, max), std::max(min, max));
    // With 150 in 0..200 against a reference of 0..100, value and max both become 100. A record
    // that already agrees isn't rewritten, so its integers stay integers.
    if (clamped != value || node["min"].get<double>() != min || node["max"].get<double>() != max) {
        node["value"] = clamped;
        node["min"] = min;
        node["max"] = max;
        changed = true;
    }
    return true;
}

// Built on the first call and kept, so pointers into it stay valid throughout the walk.
const Json& plainStateJson() {
    static const Json reference = Json::parse(states::toJsonDocument("state", State{}))["state"];
    return reference;
}

} // namespace

RangeCheck clampToRanges(Json& stateJson) {
    bool changed = false;
    if (!clampNode(stateJson, &plainStateJson(), changed)) return RangeCheck::notFinite;
    return changed ? RangeCheck::corrected : RangeCheck::unchanged;
}

} // namespace lumivant::presets
