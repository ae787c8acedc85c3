/*
 * Corrects slider records and integer settings in a state's JSON before it becomes a State. A
 * document is parsed, its state is walked side by side with the JSON of a plain State that
 * supplies the ranges, and a table of integer limits is applied last. A number too large for a
 * float stops the walk at once, and the document's text is then left as it was.
 */
#include "state/Json.h"
#include "state/StateRanges.h"

#include "app/JsonGuard.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace lumivant::states {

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

// The test is made on the double: 1e39 is finite there, but exceeds the largest float, about
// 3.4e38.
bool finiteAsFloat(const Json& number) {
    const double value = number.get<double>();
    return std::isfinite(value) && std::fabs(value) <= std::numeric_limits<float>::max();
}

// Returns false on a non-finite number; sets `changed` when a record was corrected.
bool clampNode(Json& node, const Json* reference, bool& changed) {
    if (node.is_number_float()) return finiteAsFloat(node);
    if (node.is_array()) {
        for (std::size_t i = 0; i < node.size(); ++i) {
            const Json* counterpart =
                reference && reference->is_array() && i < reference->size() ? &(*reference)[i] : nullptr;
            if (!clampNode(node[i], counterpart, changed)) return false;
        }
        return true;
    }
    if (!node.is_object()) return true;
    // Children go first, so a record's floats are known to be finite before its value is clamped.
    // A key the plain state lacks passes null down, and the records below it then use their own
    // ranges.
    for (auto& [key, child] : node.items()) {
        const Json* counterpart = nullptr;
        if (reference && reference->is_object()) {
            const auto found = reference->find(key);
            if (found != reference->end()) counterpart = &*found;
        }
        if (!clampNode(child, counterpart, changed)) return false;
    }
    if (!isRangeRecord(node)) return true;
    // For film_breath.exposure.impact the plain range is 0 to 100, so value 150 with min 0 and max
    // 200 becomes value 100 with min 0 and max 100. Without a counterpart the same record stays as
    // it is, since 150 fits its own range.
    const bool known = reference && isRangeRecord(*reference);
    const double min = known ? (*reference)["min"].get<double>() : node["min"].get<double>();
    const double max = known ? (*reference)["max"].get<double>() : node["max"].get<double>();
    const double value = node["value"].get<double>();
    // Some ranges run downwards (min above max).
    const double clamped = std::clamp(value, std::min(min, max), std::max(min, max));
    if (clamped != value || node["min"].get<double>() != min || node["max"].get<double>() != max) {
        node["value"] = clamped;
        node["min"] = min;
        node["max"] = max;
        changed = true;
    }
    return true;
}

// Integer members that are counts or choices: a value outside its range is brought into it.
struct IntegerRange {
    const char* section;
    const char* key;
    std::int64_t min;
    std::int64_t max;
};
// Frame counts: at least one frame; the upper bound only keeps the pipeline's arithmetic sane.
constexpr std::int64_t kMaxFrames = 100'000;
constexpr IntegerRange integerRanges[] = {
    {"film_breath", "period", 1, kMaxFrames}, {"film_breath", "length", 1, kMaxFrames},
    {"gate_weave", "period", 1, kMaxFrames},  {"gate_weave", "length", 1, kMaxFrames},
    {"film_damage", "period", 1, kMaxFrames}, {"film_damage", "length", 1, kMaxFrames},
    {"overscan", "perforation_mode", 0, 2},   {"overscan", "film_orientation", 0, 1},
};

bool clampIntegers(Json& stateJson) {
    bool changed = false;
    for (const IntegerRange& range : integerRanges) {
        const auto section = stateJson.find(range.section);
        if (section == stateJson.end() || !section->is_object()) continue;
        const auto value = section->find(range.key);
        if (value == section->end() || !value->is_number_integer()) continue;
        // Unsigned numbers above the signed limit are cut to it before the cast. A period of 2^63
        // thus ends at 100000; a plain cast would make it negative and clamp it to 1.
        const std::int64_t current = value->is_number_unsigned()
                                         ? static_cast<std::int64_t>(std::min<std::uint64_t>(
                                               value->get<std::uint64_t>(), std::numeric_limits<std::int64_t>::max()))
                                         : value->get<std::int64_t>();
        const std::int64_t clamped = std::clamp(current, range.min, range.max);
        if (clamped != current) {
            *value = clamped;
            changed = true;
        }
    }
    return changed;
}

// Built once, on first use, from the members' initialisers rather than State::defaults(). The
// ranges follow those declarations, so a new slider record needs no entry here.
const Json& plainStateJson() {
    static const Json reference = Json::parse(toJsonDocument("state", State{}))["state"];
    return reference;
}

} // namespace

RangeCheck clampToRanges(Json& stateJson) {
    bool changed = false;
    if (!clampNode(stateJson, &plainStateJson(), changed)) return RangeCheck::notFinite;
    if (stateJson.is_object() && clampIntegers(stateJson)) changed = true;
    return changed ? RangeCheck::corrected : RangeCheck::unchanged;
}

RangeCheck clampDocumentState(std::string& text, const char* recordKey) {
    auto document = Json::parse(json_guard::withoutByteOrderMark(text), nullptr, false);
    if (document.is_discarded() || !document.is_object() || document.empty()) return RangeCheck::unchanged;
    // ordered_json keeps members in document order, so begin() is the first one in the text. The
    // test for an empty document above makes it valid to read.
    const auto record = recordKey != nullptr ? document.find(recordKey) : document.begin();
    if (record == document.end() || !record->is_object()) return RangeCheck::unchanged;
    const auto state = record->find("state");
    if (state == record->end()) return RangeCheck::unchanged;
    const RangeCheck check = clampToRanges(*state);
    if (check == RangeCheck::corrected) text = document.dump();
    return check;
}

} // namespace lumivant::states
