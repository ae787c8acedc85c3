#include "EditModel.h"

#include <random>
#include <utility>

namespace lumivant::program {

bool changesEdit(Act act) {
    switch (act) {
    case Act::Look:
    case Act::SliderMove:
    case Act::SliderDrag:
    case Act::Crop:
    case Act::Restore:
    case Act::Paste:
        return true;
    default:
        return false;
    }
}

std::string describe(const Action& action) {
    const std::string n = std::to_string(action.arg);
    switch (action.act) {
    case Act::Look: return "look " + n;
    case Act::SliderMove: return "exposure click " + n;
    case Act::SliderDrag: return "exposure drag " + n;
    case Act::Crop: return "crop";
    case Act::Undo: return "undo";
    case Act::Redo: return "redo";
    case Act::SaveSnapshot: return "snapshot";
    case Act::Restore: return "restore snapshot " + n;
    case Act::Copy: return "copy";
    case Act::Paste: return "paste";
    case Act::Switch: return "switch image";
    case Act::Reopen: return "close and reopen";
    }
    return "?";
}

std::string describe(const std::vector<Action>& actions) {
    std::string text;
    for (std::size_t i = 0; i < actions.size(); ++i) {
        if (i > 0) text += actions[i].bunched ? " + " : " | ";
        text += std::to_string(i) + ":" + describe(actions[i]);
    }
    return text;
}

std::string describe(const Edit& edit) {
    return "look " + std::to_string(edit.look) + ", exposure " + std::to_string(edit.exposure) +
           (edit.crop ? ", cropped" : ", uncropped");
}

EditModel::EditModel(int images, int looks, int exposures)
    : images_(static_cast<std::size_t>(images)), looks_(looks), exposures_(exposures) {}

void EditModel::record(const Edit& edit) {
    Image& i = image();
    i.records.resize(static_cast<std::size_t>(i.index) + 1); // the redo tail goes
    i.records.push_back(edit);
    ++i.index;
    i.edit = edit;
}

void EditModel::flushPending() {
    if (!pending_) return;
    Image& i = image();
    i.records.resize(static_cast<std::size_t>(i.index) + 1);
    i.records.push_back(*pending_);
    ++i.index;
    pending_.reset();
}

void EditModel::apply(const Action& action) {
    Image& i = image();
    Edit next = i.edit;
    switch (action.act) {
    case Act::Look:
        next.look = action.arg;
        next.exposure = 0; // a preset brings its own source settings
        lastLook_ = action.arg;
        break;
    case Act::SliderMove:
    case Act::SliderDrag:
        next.exposure = action.arg;
        break;
    case Act::Crop:
        next.crop = true;
        break;
    case Act::Restore:
        next = i.snapshots.at(static_cast<std::size_t>(action.arg));
        next.crop = false; // a snapshot never restores a crop
        break;
    case Act::Paste:
        next = *clipboard_;
        next.crop = false;
        break;
    case Act::Undo:
        flushPending();
        if (i.index > 0) i.edit = i.records[static_cast<std::size_t>(--i.index)];
        return;
    case Act::Redo:
        if (i.index + 1 < static_cast<int>(i.records.size())) i.edit = i.records[static_cast<std::size_t>(++i.index)];
        return;
    case Act::SaveSnapshot:
        i.snapshots.insert(i.snapshots.begin(), i.edit);
        return;
    case Act::Copy:
        clipboard_ = i.edit;
        return;
    case Act::Switch:
        flushPending();
        current_ = (current_ + 1) % images();
        return;
    case Act::Reopen:
        pending_.reset();
        for (Image& each : images_) {
            each.records = {each.edit};
            each.index = 0;
        }
        current_ = 0;
        return;
    }
    // A change: saved at once, the pending record dropped; a slider's release waits as pending.
    pending_.reset();
    record(next);
    if (action.act == Act::SliderMove || action.act == Act::SliderDrag) pending_ = next;
}

std::vector<Action> randomActions(std::uint32_t seed, int count, int images, int looks, int exposures) {
    std::mt19937 random(seed);
    const auto below = [&](int n) { return static_cast<int>(random() % static_cast<std::uint32_t>(n)); };
    EditModel model(images, looks, exposures);
    std::vector<Action> actions;
    bool open = false; // the bunch before takes more keys
    while (static_cast<int>(actions.size()) < count) {
        Action action;
        // Weights: changes and the undo keys most, the rest now and then.
        const int roll = below(100);
        // Cumulative weights: changes and the undo keys most, the rest now and then.
        constexpr std::pair<int, Act> kWeights[] = {
            {12, Act::Look},         {20, Act::SliderMove}, {26, Act::SliderDrag}, {33, Act::Crop},
            {47, Act::Undo},         {55, Act::Redo},       {65, Act::SaveSnapshot}, {77, Act::Restore},
            {85, Act::Copy},         {94, Act::Paste},      {99, Act::Switch},     {100, Act::Reopen}};
        for (const auto& [below, act] : kWeights) {
            if (roll < below) {
                action.act = act;
                break;
            }
        }
        switch (action.act) {
        case Act::Look:
            // Not the preset the list holds as applied: a click on it applies nothing.
            do action.arg = 1 + below(looks);
            while (action.arg == model.lastLookClicked());
            break;
        case Act::SliderMove:
        case Act::SliderDrag:
            // Only positions the row's own clicks put the slider at (an exact value each time).
            do action.arg = 1 + below(exposures);
            while (action.arg == model.edit().exposure);
            break;
        case Act::Crop:
            if (model.edit().crop) continue;
            break;
        case Act::Restore:
            if (model.snapshots() == 0) continue;
            action.arg = below(std::min(model.snapshots(), 2));
            break;
        case Act::Paste:
            if (!model.hasClipboard()) continue;
            break;
        case Act::Undo:
        case Act::Redo:
            // Mostly where there is something to step to; now and then a key that finds nothing.
            if (!(action.act == Act::Undo ? model.canUndo() : model.canRedo()) && below(4) != 0) continue;
            break;
        default:
            break;
        }
        const bool key = !changesEdit(action.act) && action.act != Act::Switch && action.act != Act::Reopen;
        // Keys join the bunch before them two times in three; a bunch stays short.
        action.bunched = open && key && below(3) != 0;
        actions.push_back(action);
        model.apply(action);
        open = action.act != Act::Switch && action.act != Act::Reopen &&
               !(action.bunched && actions.size() >= 3 && actions[actions.size() - 2].bunched);
    }
    return actions;
}

} // namespace lumivant::program
