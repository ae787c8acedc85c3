/*
 * Edits the image's print section: the print profile from the catalogue, the sliders and the range
 * limiter. Each refresh rebuilds the profile list, selects the entry stored in the session and
 * then lets that entry decide whether "Target White" can be used. Value actions read the controls
 * into section_ and commit it; the commit first takes over the parts of the print record that this
 * tool does not edit.
 */
#include "ui/tools/PrintTool.h"

#include "profiles/CoreAssetsManager.h"
#include "ui/widgets/ComboBox.h"
#include "ui/widgets/NamedComboBox.h"

namespace lumivant {

namespace {
const states::Print& printOf(const State& state) { return state.print_options; }

constexpr int kSpacingBeforeSliders = 12;
constexpr int kSpacingBeforeLimiter = 6;
constexpr int kSpacingAfterLimiter = 4;
constexpr float kTargetWhiteMinimum = -2.0f;
constexpr float kTargetWhiteMaximum = 2.0f;
constexpr float kExposureMinimum = -3.0f;
constexpr float kExposureMaximum = 3.0f;
} // namespace

PrintTool::PrintTool(StylingCode styling)
    : AdjustmentTool(styling, QStringLiteral("Print"), &printOf, &EditorSession::setPrint) {}

std::string PrintTool::toolName() const { return "Print Tool"; }

void PrintTool::addContents() {
    using states::Print;
    profile_ = new NamedComboBox(QStringLiteral("Profile"));
    bodyLayout()->addWidget(profile_);
    addSpacing(kSpacingBeforeSliders);
    // The slider is kept in a member because enableControls switches it with the chosen profile.
    targetWhite_ = addFixedRangeSlider(
        QStringLiteral("Target White"), [](Print& print) -> float& { return print.print_media.iso_index; },
        kTargetWhiteMinimum, kTargetWhiteMaximum);
    addFixedRangeSlider(
        QStringLiteral("Exposure"), [](Print& print) -> float& { return print.exposure; }, kExposureMinimum,
        kExposureMaximum);
    addSlider(QStringLiteral("Tonal Contrast"), &Print::tonal_contrast);
    addSlider(QStringLiteral("Color Density"), &Print::color_density);
    addSlider(QStringLiteral("Saturation"), &Print::saturation);
    addSpacing(kSpacingBeforeLimiter);
    rangeLimiter_ = new QCheckBox(QStringLiteral("Analogue Range Limiter"));
    rangeLimiter_->setLayoutDirection(Qt::RightToLeft);
    bodyLayout()->addWidget(rangeLimiter_);
    addSpacing(kSpacingAfterLimiter);
    connect(profile_->comboBox(), SIGNAL(activated(int)), this, SLOT(handleProfileChange(int)));
    connect(rangeLimiter_, SIGNAL(clicked()), this, SLOT(handleValueAction()));
    connectHeader();
}

void PrintTool::setupControls() {
    AdjustmentTool::setupControls();
    const states::Print defaults = defaultSection();
    // The limiter box is no slider, so its default is set here by hand.
    rangeLimiter_->setChecked(defaults.print_film_emulation);
    header()->onOffSwitch->setChecked(defaults.enabled);
    setToolEnabled(defaults.enabled);
}

// The list is emptied even when the catalogue has no film profiles. The combo's index is then -1,
// at which enableControls stops.
void PrintTool::initProfilesList_Internal() {
    ComboBox& profiles = *profile_->comboBox();
    profiles.clear();
    const CoreAssetsManager& catalogue = CoreAssetsManager::instance();
    if (!catalogue.hasFilmProfiles()) return;
    // Items keep the order of printProfiles, which enableControls relies on when it uses the
    // combo's position as an index.
    for (const mlut_registry::entry& entry : catalogue.printProfiles())
        profiles.addItem(QString::fromStdString(entry.caption), QString::fromStdString(entry.id));
}

void PrintTool::enableControls() {
    const int index = profile_->comboBox()->currentIndex();
    if (index < 0) return;
    const std::vector<mlut_registry::entry> prints = CoreAssetsManager::instance().printProfiles();
    // The prints are fetched anew and may be fewer than the combo's items. With three prints,
    // index 3 is turned away here instead of reading past the end.
    if (index >= static_cast<int>(prints.size())) return;
    targetWhite_->setControlsEnabled(prints[static_cast<std::size_t>(index)].target_white);
}

void PrintTool::refreshControls() {
    AdjustmentTool::refreshControls();
    rangeLimiter_->setChecked(section_.print_film_emulation);
    // Rebuilding the list loses the selection, so the stored entry has to be selected again below.
    initProfilesList_Internal();
    // The id is taken from the session's settings and not from section_. Without settings, or with
    // an id the catalogue lacks, the combo stays as the refill left it.
    if (const std::optional<EditSettings> edit = EditorSession::instance().editSettings()) {
        ComboBox& profiles = *profile_->comboBox();
        const int stored = profiles.findData(QString::fromStdString(edit->state.print_options.print_media.profile.id));
        if (stored >= 0) profiles.setCurrentIndex(stored);
    }
    // This must follow the selection, because it looks at the combo's current entry.
    enableControls();
}

// The print medium is not read here: only an activated entry changes it.
void PrintTool::readControls() {
    AdjustmentTool::readControls();
    section_.print_film_emulation = rangeLimiter_->isChecked();
}

// This tool has no controls for color_head and toning, so its copies may be older than the
// session's. Taking the session's values just before the commit keeps an edit here from putting
// old ones back. Without settings the copies are passed on as they are.
void PrintTool::commit() {
    if (const std::optional<EditSettings> edit = EditorSession::instance().editSettings()) {
        section_.color_head = edit->state.print_options.color_head;
        section_.toning = edit->state.print_options.toning;
    }
    AdjustmentTool::commit();
}

void PrintTool::handleValueAction(bool, bool) { applyControls(); }

// The id must be in section_ before handleValueAction, which commits section_ and does not read
// the profile combo. Switching "Target White" first makes the control fit the new profile by then.
void PrintTool::handleProfileChange(int i) {
    section_.print_media.profile.id = profile_->comboBox()->itemValue(i);
    enableControls();
    handleValueAction(false, false);
}

// The fields are restored singly so that the rest of the record stays: the print medium with its
// profile and target white, the switch, the color head and the toning. For the ranged fields only
// value is copied, which leaves their limits as they are.
void PrintTool::handleReset() {
    const states::Print defaults = defaultSection();
    section_.exposure = defaults.exposure;
    section_.tonal_contrast.value = defaults.tonal_contrast.value;
    section_.color_density.value = defaults.color_density.value;
    section_.saturation.value = defaults.saturation.value;
    section_.print_film_emulation = defaults.print_film_emulation;
    commitAndRefresh();
}

} // namespace lumivant
