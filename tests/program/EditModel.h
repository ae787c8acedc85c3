#pragma once
// What the editor should hold after a sequence of user actions, worked out apart from the program:
// each open image's edit (look, exposure step, crop), its undo records, its snapshots; the edit
// clipboard, the preset the presets list holds as applied, the current image.
//
// The undo records follow the program's rule for changes made in bunches: the first change after
// a pause (a bunch's first input) is saved at once and drops the pending record; a slider reports
// its value again on the release, which waits as the pending record until an undo or a switch of
// images saves it (so the first undo after a slider shows the same edit again). A bunch holds at
// most one change, as its first action: what it does to the records never depends on timing.
//
// Seeded sequences: `randomActions` picks actions the model allows (a restore needs a snapshot, a
// crop an uncropped image) and marks which ones go to the program in one bunch with the action
// before them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumivant::program {

struct Edit {
    int look = 0;     // 0: none, else the index of a look the row clicks
    int exposure = 0; // 0: unchanged, else the index of a slider position
    bool crop = false;
    bool operator==(const Edit&) const = default;
};

enum class Act { Look, SliderMove, SliderDrag, Crop, Undo, Redo, SaveSnapshot, Restore, Copy, Paste, Switch, Reopen };

struct Action {
    Act act = Act::Undo;
    int arg = 0;          // the look, the slider position, the snapshot's place in the list (newest first)
    bool bunched = false; // given right after the action before, without waiting for the canvas
};

// True for the actions that change the edit through the undo records (one a bunch, first).
bool changesEdit(Act act);
std::string describe(const Action& action);
std::string describe(const std::vector<Action>& actions);
std::string describe(const Edit& edit);

class EditModel {
public:
    EditModel(int images, int looks, int exposures);

    void apply(const Action& action);

    int current() const { return current_; }
    const Edit& edit() const { return images_[current_].edit; }
    const Edit& edit(int image) const { return images_[image].edit; }
    int snapshots() const { return static_cast<int>(images_[current_].snapshots.size()); }
    bool hasClipboard() const { return clipboard_.has_value(); }
    bool canUndo() const { return pending_.has_value() || images_[current_].index > 0; }
    bool canRedo() const { return images_[current_].index + 1 < static_cast<int>(images_[current_].records.size()); }
    // The preset the presets list may hold as applied: a click on it would apply nothing.
    int lastLookClicked() const { return lastLook_; }
    int looks() const { return looks_; }
    int exposures() const { return exposures_; }
    int images() const { return static_cast<int>(images_.size()); }

private:
    struct Image {
        Edit edit;
        std::vector<Edit> records{Edit{}};
        int index = 0;
        std::vector<Edit> snapshots; // newest first
    };
    Image& image() { return images_[current_]; }
    void record(const Edit& edit);
    void flushPending();

    std::vector<Image> images_;
    int current_ = 0;
    int looks_;
    int exposures_;
    std::optional<Edit> pending_;
    std::optional<Edit> clipboard_;
    int lastLook_ = 0;
};

// `count` actions drawn from the seed; each allowed by the model as it stands after the ones
// before. A bunch is one change or a switch or a reopen followed by keys (undo, redo, snapshot,
// copy) that do not change the edit's records by themselves.
std::vector<Action> randomActions(std::uint32_t seed, int count, int images, int looks, int exposures);

} // namespace lumivant::program
