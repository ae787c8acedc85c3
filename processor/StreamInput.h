#pragma once
// The colour-stream input of the film pipeline: a default colour space and an ordered list of
// further spaces, each id at most once.
#include "state/ColorSpace.h"

#include <string>
#include <vector>

namespace lumivant::processor {

class StreamInput {
public:
    StreamInput() = default;
    virtual ~StreamInput() = default;

    // The space at index, or the default space for any negative index or one past the end.
    virtual const ColorSpace& get_space(int index) const;
    const ColorSpace& color_space(int index) const { return get_space(index); }
    // Position of the first space with this id (caption), -1 when none; exact comparisons.
    virtual int index_of_id(const std::string& id) const;
    virtual int index_of_caption(const std::string& caption) const;

    // Appends a copy when no space in the list has the same id; returns whether it appended.
    bool add(const ColorSpace& space);

    const std::vector<ColorSpace>& spaces() const { return spaces_; }
    const ColorSpace& default_space() const { return default_space_; }

private:
    ColorSpace default_space_;
    std::vector<ColorSpace> spaces_;
};

namespace ps {

// The pass-through input: one identity space, "by_pass".
class StreamInput : public processor::StreamInput {
public:
    StreamInput();
};

} // namespace ps

} // namespace lumivant::processor
