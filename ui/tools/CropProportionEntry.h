#pragma once
// What the crop tool's two proportion fields ask for when one of them is left (Return on it, or
// the focus taken away). Each field decides on its text, never on the number the text parses to:
// a stored 1.4142 shows as "1.41", so a field still holding what the tool last put there (empty
// included) stands for the stored proportion itself and changes nothing. A field the user changed
// is taken when it holds a finite number above 0 and not above the largest proportion, as the
// 32-bit proportions hold it ("inf" and "1e39" parse as numbers but have no size); the pair is
// taken only when both proportions are then above 0, else it is refused.
#include <QString>

namespace lumivant::crop_proportions {

// The largest proportion a field takes; larger ones would make the rectangle degenerate.
inline constexpr float kMaximumProportion = 10000.0f;

// The texts of the x and the y field.
struct FieldTexts {
    QString x, y;
    bool operator==(const FieldTexts&) const = default;
};

struct Proportions {
    float x = 0.0f, y = 0.0f;
    bool operator==(const Proportions&) const = default;
};

enum class EntryKind {
    Unchanged, // both fields hold what the tool showed: no crop mode, no edit
    Take,      // store `proportions`
    Refuse,    // show the stored proportions again
};

struct Entry {
    EntryKind kind = EntryKind::Unchanged;
    Proportions proportions;
    bool operator==(const Entry&) const = default;
};

// `typed` is what the fields hold, `shown` what the tool last put in them, `stored` the crop's
// proportions now.
Entry entryOf(const FieldTexts& typed, const FieldTexts& shown, Proportions stored);

} // namespace lumivant::crop_proportions
