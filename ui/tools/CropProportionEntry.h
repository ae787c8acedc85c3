#pragma once
// What the crop tool's two proportion fields ask for when the typing leaves them (Return in one,
// or the focus taken away from both: ProportionFieldPair.h). Each field decides on its own text against the text the tool last put
// there: a field left as shown, emptied, or holding the number it showed written otherwise ("1.5"
// over "1.50", "16.0" over "16") is no change, and stands for the stored proportion itself (a
// stored 1.4142 shows as "1.41"). A changed field is taken when it holds a finite number above 0
// and not above the largest proportion, as the 32-bit proportions hold it ("inf" and "1e39" parse
// as numbers but have no size); the pair is taken only when both proportions are then above 0,
// else it is refused.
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
    Unchanged, // neither field changed: no crop mode, no edit; the fields show what they showed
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
