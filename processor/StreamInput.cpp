/*
 * Keeps an ordered list of colour spaces that is searched by id or caption and read by index. A
 * failed search gives -1, which get_space() answers with the default space, so the two chain
 * without a check.
 */
#include "processor/StreamInput.h"

#include <algorithm>

namespace lumivant::processor {

const ColorSpace& StreamInput::get_space(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= spaces_.size())
        return default_space_;
    // The reference points into the vector, so a later add() may invalidate it.
    return spaces_[static_cast<std::size_t>(index)];
}

namespace {

// The member pointer selects the compared field. Captions may repeat, and then the earliest entry
// wins.
template <class Field> int first_index(const std::vector<ColorSpace>& spaces, Field field, const std::string& text) {
    const auto found = std::find_if(spaces.begin(), spaces.end(), [&](const ColorSpace& s) { return s.*field == text; });
    return found == spaces.end() ? -1 : static_cast<int>(found - spaces.begin());
}

} // namespace

int StreamInput::index_of_id(const std::string& id) const {
    return first_index(spaces_, &ColorSpace::id, id);
}

int StreamInput::index_of_caption(const std::string& caption) const {
    return first_index(spaces_, &ColorSpace::name, caption);
}

bool StreamInput::add(const ColorSpace& space) {
    const bool present =
        std::any_of(spaces_.begin(), spaces_.end(), [&](const ColorSpace& s) { return s.id == space.id; });
    // The entry already in the list stays unchanged, even if the other fields differ.
    if (present)
        return false;
    spaces_.push_back(space);
    return true;
}

namespace ps {

StreamInput::StreamInput() {
    ColorSpace space;
    space.type = 0;
    space.expandable = 0;
    space.transform_func.is_identity = 1;
    space.id = "by_pass";
    space.name = "By Pass";
    add(space);
}

} // namespace ps

} // namespace lumivant::processor
