/*
 * Edits the film damage section through a profile combo, a group of controls per patch bundle and
 * three global sliders. refreshControls carries section_ to the controls and readControls carries
 * them back, so a change made in section_ must reach the controls before the next read, or that
 * read overwrites it. The groups are found by patch name in patchControls_, which addContents has
 * to fill first. While a profile is active the hidden controls still hold its values and are read
 * like visible ones.
 */
#include "ui/tools/FilmDamageTool.h"

#include "app/UIStateStore.h"
#include "overscan/PatchBundle.h"
#include "overscan/PatchCache.h"

#include <QString>

namespace lumivant {

namespace {
const states::FilmDamage& filmDamageOf(const State& state) { return state.film_damage; }

// A reference into the UI state, so handleLock writes through it; the lock is not part of the
// section and changing it commits nothing.
bool& damageLocked() { return UIStateStore::instance().state().editor.tools.filmDamageLocked; }

constexpr int kGroupSpacing = 12;
constexpr int kEndSpacing = 1;

// Draws nothing: the panel shows through.
QWidget* spacer(int height) {
    auto* widget = new QWidget;
    widget->setFixedHeight(height);
    widget->setProperty("trans", true);
    return widget;
}

void setupPatchSlider(SliderTextInput& slider, const states::RangedValue& record) {
    slider.setup(record.min, record.max, record.value, record.min);
    slider.setValue(record.value);
}
} // namespace

FilmDamageTool::FilmDamageTool(StylingCode styling, std::shared_ptr<impl::patch_repo_impl> patches)
    : AdjustmentTool(styling, QStringLiteral("Film Damage"), &filmDamageOf, &EditorSession::setFilmDamage),
      patches_(std::move(patches)) {}

std::string FilmDamageTool::toolName() const { return "Film Damage Tool"; }

// Points into the bundle's own state, or is null after logging, in which case callers skip the id.
// `step` just tells the callers apart in the log: " ac" gives "Film Damage ac: No patch bundle
// available".
const states::PatchState* FilmDamageTool::bundleState(std::uint64_t id, const char* step) const {
    if (const auto& bundle = patches_->find(id)) return &bundle->state();
    log(levels::error, EffectProfileSelection<states::FilmDamage>::kTag,
        std::string("Film Damage") + step + ": No patch bundle available", id);
    return nullptr;
}

void FilmDamageTool::setPatchesFromBundles(const char* step) {
    for (const std::uint64_t id : patches_->filter({})) {
        if (const states::PatchState* patch = bundleState(id, step)) section_.setPatch(*patch);
    }
}

void FilmDamageTool::addContents() {
    using states::FilmDamage;
    bodyLayout()->addWidget(profiles_.createCombo());
    connect(profiles_.combo(), SIGNAL(activated(int)), this, SLOT(handleProfileChanged(int)));
    connect(header()->lockButton, SIGNAL(clicked()), this, SLOT(handleLock()));
    header()->lockButton->show();

    for (const std::uint64_t id : patches_->filter({})) {
        const states::PatchState* patch = bundleState(id, " ac");
        if (!patch) continue;
        const QString name = QString::fromStdString(patch->name);
        // Tags the control with patch name plus suffix, so a patch named "Dust" would give
        // "Dust_amount", and has it hidden while a profile is active.
        const auto tagged = [&](QWidget* control, const char* suffix) {
            control->setProperty("tag", name + QLatin1String(suffix));
            bodyLayout()->addWidget(control);
            profiles_.addHideable(control);
        };
        const auto slider = [&](const char* caption, const char* suffix) {
            auto* input = new SliderTextInput(QString::fromLatin1(caption));
            tagged(input, suffix);
            connect(input, SIGNAL(valueAction(bool, bool)), this, SLOT(handleValueAction(bool, bool)));
            return input;
        };
        PatchControls controls;
        controls.enabled = new QCheckBox(name + QStringLiteral(" Enabled"));
        controls.enabled->setLayoutDirection(Qt::RightToLeft);
        tagged(controls.enabled, "_enabled");
        // clicked, unlike toggled, stays silent on setChecked, so filling the box in setupControls
        // or refreshControls does not commit.
        connect(controls.enabled, SIGNAL(clicked(bool)), this, SLOT(handleValueAction()));
        controls.amount = slider("Amount", "_amount");
        controls.scale = slider("Scale", "_scale");
        controls.sizeBalance = slider("Size Balance", "_size_balance");
        controls.whiteBlack = slider("White-Black", "_negative_balance");
        // The gap is hideable too, otherwise the hidden groups would leave their spacing behind.
        QWidget* groupEnd = spacer(kGroupSpacing);
        bodyLayout()->addWidget(groupEnd);
        profiles_.addHideable(groupEnd);
        patchControls_[patch->name] = controls;
    }

    // Every global slider has its zero offset at its minimum.
    const FilmDamage defaults = defaultSection();
    // A braced list is evaluated left to right, so the sliders are added in the order written.
    for (QWidget* slider : {
             addSlider(QStringLiteral("Total Amount"), &FilmDamage::total_amount, defaults.total_amount.min),
             addSlider(QStringLiteral("Global Opacity"), &FilmDamage::opacity, defaults.opacity.min),
             addSlider(QStringLiteral("Global Chromaticity"), &FilmDamage::chromaticity, defaults.chromaticity.min),
         })
        profiles_.addHideable(slider);
    // Not hideable: new patch positions can be drawn with a profile active as well.
    refresh_ = new QPushButton(QStringLiteral("Refresh"));
    bodyLayout()->addWidget(refresh_);
    bodyLayout()->addWidget(spacer(kEndSpacing));
    connectHeader();
    connect(refresh_, &QPushButton::clicked, this, [this] { refresh(); });
}

void FilmDamageTool::setupControls() {
    AdjustmentTool::setupControls();
    for (const std::uint64_t id : patches_->filter({})) {
        const states::PatchState* patch = bundleState(id, "");
        if (!patch) continue;
        const auto found = patchControls_.find(patch->name);
        if (found == patchControls_.end()) continue;
        const PatchControls& controls = found->second;
        setupPatchSlider(*controls.amount, patch->amount);
        setupPatchSlider(*controls.scale, patch->scale);
        setupPatchSlider(*controls.sizeBalance, patch->size_balance);
        setupPatchSlider(*controls.whiteBlack, patch->negative_balance);
        controls.enabled->setChecked(patch->enabled);
    }
    const bool enabled = defaultSection().enabled;
    setToolEnabled(enabled);
    header()->onOffSwitch->setChecked(enabled);
}

// A stored list that does not hold one entry per kind starts again from the bundles, its present
// kinds included; the result is stored back unpublished.
void FilmDamageTool::refreshControls() {
    // With three bundles and one stored patch, for example, all three are set from the bundles,
    // and the stored patch's own values are lost.
    if (section_.patchCount() != patches_->filter({}).size()) setPatchesFromBundles(" s2c");
    for (const states::PatchState& patch : section_.patches()) {
        const auto found = patchControls_.find(patch.name);
        if (found == patchControls_.end()) continue;
        const PatchControls& controls = found->second;
        controls.amount->setValue(patch.amount.value);
        controls.scale->setValue(patch.scale.value);
        controls.whiteBlack->setValue(patch.negative_balance.value);
        controls.sizeBalance->setValue(patch.size_balance.value);
        controls.enabled->setChecked(patch.enabled);
    }
    AdjustmentTool::refreshControls();
    // Has to follow the refill above, since the patches take part in the comparison, and precede
    // updateVisibility, since it may change the custom flag.
    profiles_.match(section_);
    store();
    profiles_.updateVisibility();
    header()->lockButton->setChecked(damageLocked());
}

// Each kind is rebuilt from its bundle with the values of its controls; the damage is then
// jittered and frozen.
void FilmDamageTool::readControls() {
    AdjustmentTool::readControls();
    const std::vector<std::uint64_t> ids = patches_->filter({});
    for (const auto& [name, controls] : patchControls_) {
        // A bundle is matched by its id being the lower-case form of the control group's name:
        // "Dust" finds "dust". With any other id the group's values would not reach section_.
        const std::string id = QString::fromStdString(name).toLower().toStdString();
        for (const std::uint64_t kind : ids) {
            const states::PatchState* bundled = bundleState(kind, " c2s");
            if (!bundled || bundled->id != id) continue;
            // Starting from the bundle's copy keeps its ranges and other fields; just the four
            // values and the switch come from the controls.
            states::PatchState patch = *bundled;
            patch.amount.value = controls.amount->value();
            patch.scale.value = controls.scale->value();
            patch.negative_balance.value = controls.whiteBlack->value();
            patch.size_balance.value = controls.sizeBalance->value();
            patch.enabled = controls.enabled->isChecked();
            section_.setPatch(patch);
        }
    }
    section_.period_jitter = true;
    section_.freeze = true;
    store();
    setToolEnabled(section_.enabled);
}

void FilmDamageTool::handleValueAction(bool, bool) { readAndCommit(); }

void FilmDamageTool::handleLock() { damageLocked() = header()->lockButton->isChecked(); }

void FilmDamageTool::handleProfileChanged(int index) { chooseProfile(profiles_, index); }

// The default profile with the present on/off state; the custom flag stays as it is.
bool FilmDamageTool::resetToDefaultProfile() {
    // Empty when the list names no default or the default is not among its usable profiles;
    // section_ is then untouched and the caller falls back.
    auto profile = profiles_.defaultProfile();
    if (!profile) return false;
    // Saved first because the assignment replaces the whole section, its switch included.
    const bool enabled = section_.enabled;
    section_ = *profile;
    section_.enabled = enabled;
    store();
    return true;
}

// The default profile, else the period, the global values and every kind from the defaults and
// the bundles; the switch, the length and the amount jitter stay.
void FilmDamageTool::handleReset() {
    if (!resetToDefaultProfile()) {
        const states::FilmDamage defaults = defaultSection();
        section_.total_amount.value = defaults.total_amount.value;
        section_.opacity.value = defaults.opacity.value;
        section_.chromaticity.value = defaults.chromaticity.value;
        section_.period = defaults.period;
        setPatchesFromBundles(" hr");
        store();
    }
    // The order matters: handleValueAction reads the controls back, so without this refresh the
    // old slider positions would undo the reset.
    refreshControls();
    handleValueAction();
}

// The next render draws new patch positions.
void FilmDamageTool::refresh() {
    // Cleared before the commit, so that the render following it cannot pick up the old positions.
    // The section's values stay as the controls show them.
    get_patch_params_cache()->clear();
    handleValueAction();
}

} // namespace lumivant
