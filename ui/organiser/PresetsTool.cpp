/*
 * Keeps three combos and a like button in step with the preset selection in the working UIState. A
 * choice in a combo writes its field and publishes; choosing a preset also applies it to the
 * editor session first. Publications, the manager's list stream and the session's edit stream come
 * back through the on... handlers. The constructor makes the header buttons and addContents the
 * combos, which the handlers use without null tests.
 */
#include "ui/organiser/PresetsTool.h"

#include "app/Settings.h"
#include "app/UIStateNames.h"
#include "app/UIStateStore.h"
#include "commands/CommandKeys.h"
#include "commands/CommandManager.h"
#include "session/EditorSession.h"
#include "state/presets/PresetsManager.h"
#include "ui/ToolHeader.h"
#include "ui/organiser/HeaderCommandButtons.h"
#include "ui/widgets/ComboBox.h"
#include "ui/widgets/IconButton.h"

#include <QLabel>
#include <QVBoxLayout>

namespace lumivant {

namespace {

constexpr int kPresetsComboWidth = 200;
const QString kNoPreset = QStringLiteral("Select a preset");

UIStateStore& store() { return UIStateStore::instance(); }
UIState& workingState() { return store().uiState(); }

// Items are added in table order, so a combo index is also the option's index in its table and
// sortKeyAt or categoryKeyAt can turn it back into a key. The length is passed along, so a caption
// need not end in a zero byte.
template <std::size_t N> void fillLabels(ComboBox& box, const std::array<presets::Option, N>& options) {
    for (const presets::Option& option : options) {
        box.addItem(QString::fromUtf8(option.caption.data(), static_cast<qsizetype>(option.caption.size())));
    }
}

} // namespace

PresetsTool::PresetsTool(StylingCode styling) : Tool(styling, true) {
    header()->titleLabel->setText(QStringLiteral("Presets"));
    hideHeaderSwitches(*this);
    // Each insertion goes before the earlier ones: like, import, export, add, delete from the left.
    deleteButton = addHeaderButton(*this, "deleteButton");
    addButton = addHeaderButton(*this, "addButton");
    exportButton = addHeaderButton(*this, "exportButton");
    importButton = addHeaderButton(*this, "importButton");
    likeButton = addHeaderButton(*this, "likeButton");
    likeButton->setCheckable(true);
    // The like button is missing from these bindings: addContents binds it, next to the click
    // handler that corrects its checked state.
    CommandManager& commands = CommandManager::instance();
    commands.addControl(ck::editor::tools::AddNewPreset, addButton);
    commands.addControl(ck::editor::tools::DeletePreset, deleteButton);
    commands.addControl(ck::editor::tools::ImportPreset, importButton);
    commands.addControl(ck::editor::tools::ExportPreset, exportButton);
}

std::string PresetsTool::toolName() const { return tool_keys::presets; }

void PresetsTool::addContents() {
    // Made first, the manager hears each UIState publication before this tool and lists for it.
    PresetsManager& manager = PresetsManager::instance();
    categoryCombo = new ComboBox;
    sortCombo = new ComboBox;
    presetsCombo = new ComboBox;
    presetsCombo->setFixedWidth(kPresetsComboWidth);
    bodyLayout()->addWidget(categoryCombo);
    bodyLayout()->addWidget(sortCombo);
    bodyLayout()->addWidget(presetsCombo);

    CommandManager::instance().addControl(ck::editor::tools::ToggleLikePreset, likeButton);
    // A click toggles a checkable button by itself; the favourites alone decide its state, and the
    // command's favourite event sets it once the command has run.
    connect(likeButton, &QAbstractButton::clicked, this, [this] { updateLikeButton(); });

    // Qt sends activated only for a choice by the user. The setCurrentIndex calls in setupControls
    // and rebuildPresetList therefore run none of these slots, and a refresh cannot start another
    // publication.
    connect(categoryCombo, SIGNAL(activated(int)), this, SLOT(handle_CategoryCombo_Selected(int)));
    connect(presetsCombo, SIGNAL(activated(int)), this, SLOT(handle_PresetsCombo_Selected(int)));
    connect(sortCombo, SIGNAL(activated(int)), this, SLOT(handle_SortCombo_Selected(int)));

    fillLabels(*sortCombo, PresetsManager::sortOptions());
    fillLabels(*categoryCombo, PresetsManager::categoryOptions());
    setToolEnabled(true);

    // Subscribed last, once the combos exist, because a callback goes straight to them.
    disposables.add(store().uiStateSubject().subscribe([this](const UIState& state) { onUiState(state); }));
    disposables.add(manager.visiblePresetsSubject().subscribe(
        [this](const PresetsState& presets) { onPresetsState(presets); }));
    disposables.add(EditorSession::instance().editSettingsSubject().subscribe(
        [this](const EditSettings& edit) { onEditSettings(edit); }));
    // The number in the event is ignored; the button's state is worked out again from the settings
    // and the selected id.
    disposables.add(store().intSubject().subscribe([this](int) { updateLikeButton(); }));
}

// A key that is not listed gives -1: the combo shows no item until a choice writes a valid key.
void PresetsTool::setupControls() {
    setToolEnabled(true);
    const UIState::Editor::Selection& selection = workingState().editor.selection;
    categoryCombo->setCurrentIndex(PresetsManager::categoryIndex(selection.presetCategory));
    sortCombo->setCurrentIndex(PresetsManager::sortIndex(selection.presetSorting));
}

// Stores the key, not the index. The preset combo is not touched here: it follows from the
// publication, through onUiState or onPresetsState.
void PresetsTool::handle_CategoryCombo_Selected(int i) {
    workingState().editor.selection.presetCategory = PresetsManager::categoryKeyAt(i);
    store().publish();
}

void PresetsTool::handle_SortCombo_Selected(int i) {
    workingState().editor.selection.presetSorting = PresetsManager::sortKeyAt(i);
    store().publish();
}

// Item 0 is "Select a preset" and clears the id; each later item carries its preset's id. The id
// is written before the preset is applied, so code that runs during applyPreset already finds it
// selected. When findPreset gives null nothing is applied, but the id is still stored and
// published.
void PresetsTool::handle_PresetsCombo_Selected(int i) {
    if (presetsCombo->currentIndex() > 0) {
        const std::string id = presetsCombo->itemValue(i);
        workingState().editor.selection.presetId = id;
        if (const PresetEntry* preset = PresetsManager::instance().findPreset(id)) {
            EditorSession::instance().applyPreset(*preset);
        }
    } else {
        workingState().editor.selection.presetId.clear();
    }
    store().publish();
}

// Preset k belongs at item k + 1, behind "Select a preset": for three presets the count must be 4,
// and items 1 to 3 are compared with paths 0 to 2. A combo not yet filled has 0 items, which
// differs even from an empty list, as that needs 1. Testing the count first keeps the item index
// in range. Captions are not compared.
bool PresetsTool::presetListDiffers(const PresetsState& presets) const {
    if (static_cast<std::size_t>(presetsCombo->count()) != presets.size() + 1) {
        return true;
    }
    for (std::size_t k = 0; k < presets.size(); ++k) {
        if (presetsCombo->itemValue(static_cast<int>(k) + 1) != presets[k].path) {
            return true;
        }
    }
    return false;
}

void PresetsTool::rebuildPresetList(const UIState& state, const PresetsState& presets) {
    // After the clear, the first item added becomes the current one. A selected id that the new
    // list does not hold thus leaves "Select a preset" showing, while the id stays in the state.
    presetsCombo->clear();
    presetsCombo->addItem(kNoPreset);
    for (const PresetEntryPtr& preset : presets.entries()) {
        presetsCombo->addItem(QString::fromStdString(preset->caption));
        presetsCombo->setItemData(presetsCombo->count() - 1, QString::fromStdString(preset->path), Qt::UserRole);
    }
    const UIState::Editor::Selection& selection = state.editor.selection;
    categoryCombo->setCurrentIndex(PresetsManager::categoryIndex(selection.presetCategory));
    sortCombo->setCurrentIndex(PresetsManager::sortIndex(selection.presetSorting));
    // "Select a preset" has no data, so an empty id finds it.
    for (int k = 0; k < presetsCombo->count(); ++k) {
        if (presetsCombo->itemValue(k) == selection.presetId) {
            presetsCombo->setCurrentIndex(k);
            break;
        }
    }
}

// Reads the working state and takes no argument, so every stream can call it, and onEditSettings
// can right after clearing the id.
void PresetsTool::updateLikeButton() {
    likeButton->setChecked(Settings::instance().isFavoritePreset(workingState().editor.selection.presetId));
}

// Asks the manager for its present list instead of waiting for the list stream. If both callbacks
// run for one change, the second finds no difference and leaves the combo alone.
void PresetsTool::onUiState(const UIState& state) {
    const PresetsState& presets = PresetsManager::instance().visiblePresets();
    if (presetListDiffers(presets)) {
        rebuildPresetList(state, presets);
    }
    updateLikeButton();
}

void PresetsTool::onPresetsState(const PresetsState& presets) {
    if (presetListDiffers(presets)) {
        rebuildPresetList(workingState(), presets);
    }
    updateLikeButton();
}

// The command manager has already weighed this publication with the preset still selected.
void PresetsTool::onEditSettings(const EditSettings& edit) {
    // Applying a preset publishes an edit too. Without this return, the choice just made in the
    // combo would be cleared by its own result.
    if (edit.preset_applied) {
        return;
    }
    // Read before the id is cleared. Only the edit that ends a selection refreshes the command
    // states; further edits find the id empty and skip that work.
    const bool wasSelected = !workingState().editor.selection.presetId.empty();
    workingState().editor.selection.presetId.clear();
    presetsCombo->setCurrentIndex(0);
    updateLikeButton();
    if (wasSelected) {
        CommandManager::instance().updateCommandStates();
    }
}

} // namespace lumivant
