#pragma once
// One loaded preset and the lists the presets manager publishes. A list holds shared pointers to
// immutable entries: building, sorting and publishing lists never copies an edit state.
#include "state/State.h"

#include <QDateTime>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace lumivant {

struct PresetEntry {
    QDateTime fileTime;  // the file's creation time when loaded; the save time when saved here
    State state;         // the stored edit state
    std::string caption; // name shown in the list
    std::string creator;
    std::string time;    // creation time text from the file (decimal seconds for presets saved here)
    std::string path;    // full path of the file; also the preset's id
    std::string kind;    // "branded_preset", "my_preset" or "imported_preset"
};

using PresetEntryPtr = std::shared_ptr<const PresetEntry>;

class PresetsState {
public:
    PresetsState() = default;
    explicit PresetsState(std::vector<PresetEntryPtr> entries) : entries_(std::move(entries)) {}

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const PresetEntry& at(std::size_t index) const { return *entries_.at(index); }
    const PresetEntry& operator[](std::size_t index) const { return *entries_[index]; }
    const PresetEntryPtr& pointerAt(std::size_t index) const { return entries_.at(index); }

    std::vector<PresetEntryPtr>& entries() { return entries_; }
    const std::vector<PresetEntryPtr>& entries() const { return entries_; }

private:
    std::vector<PresetEntryPtr> entries_;
};

} // namespace lumivant
