/*
 * Picks the image's film in two steps: the type combo refills the profile combo from the
 * catalogue, and activating a profile entry writes its id into section_ and commits. The push/pull
 * slider takes the general route through applyControls. A notification from the catalogue rebuilds
 * both lists, and a refresh selects the entry that belongs to the stored id.
 */
#include "ui/tools/FilmProfileTool.h"

#include "profiles/CoreAssetsManager.h"
#include "ui/widgets/ComboBox.h"
#include "ui/widgets/NamedComboBox.h"

namespace lumivant {

namespace {
const states::FilmProfile& filmOf(const State& state) { return state.film; }

constexpr int kComboWidth = 200;
constexpr int kSpacingBeforeSlider = 12;
constexpr float kPushPullMinimum = -2.0f;
constexpr float kPushPullMaximum = 2.0f;
} // namespace

FilmProfileTool::FilmProfileTool(StylingCode styling)
    : AdjustmentTool(styling, QStringLiteral("Film Profile"), &filmOf, &EditorSession::setFilmProfile) {}

std::string FilmProfileTool::toolName() const { return "Film Profiles Tool"; }

void FilmProfileTool::addContents() {
    filmType_ = new NamedComboBox(QStringLiteral("Film Type"));
    profile_ = new NamedComboBox(QStringLiteral("Profile"));
    for (NamedComboBox* combo : {filmType_, profile_}) {
        combo->setFixedWidth(kComboWidth);
        bodyLayout()->addWidget(combo);
    }
    addSpacing(kSpacingBeforeSlider);
    addFixedRangeSlider(
        QStringLiteral("Push/Pull, Ev"), [](states::FilmProfile& film) -> float& { return film.iso_index; },
        kPushPullMinimum, kPushPullMaximum);
    fillFilmTypes();
    connect(filmType_->comboBox(), SIGNAL(activated(int)), this, SLOT(handleFilmTypeChange(int)));
    connect(profile_->comboBox(), SIGNAL(activated(int)), this, SLOT(handleFilmProfileChange(int)));
    connectHeader();
    setToolEnabled(true);
    // Subscribing comes last because the callback fills both combos, which must exist even if the
    // subject calls back at once. The callback captures this, so it must not outlive the tool;
    // disposables holds the subscription.
    disposables += CoreAssetsManager::instance().filmProfilesSubject().subscribe(
        [this](const FilmProfilesState&) { onFilmProfilesState(); });
}

void FilmProfileTool::setupControls() {
    AdjustmentTool::setupControls();
    // Setting the index in code does not emit Qt's activated signal, so the profile list is not
    // refilled by this line.
    filmType_->comboBox()->setCurrentIndex(0);
}

void FilmProfileTool::fillFilmTypes() {
    ComboBox& types = *filmType_->comboBox();
    types.clear();
    for (const std::string& type : CoreAssetsManager::instance().filmTypes()) types.addItem(QString::fromStdString(type));
}

// The argument is unused: the type comes from the combo's current text, so callers set the type
// combo first and may pass 0. The list is cleared before the catalogue is checked and therefore
// stays empty while there are no film profiles.
void FilmProfileTool::handleFilmTypeChange(int) {
    ComboBox& profiles = *profile_->comboBox();
    profiles.clear();
    const CoreAssetsManager& catalogue = CoreAssetsManager::instance();
    if (!catalogue.hasFilmProfiles()) return;
    for (const auto& [id, caption] : catalogue.filmProfilesOfType(filmType_->comboBox()->currentText().toStdString()))
        profiles.addItem(QString::fromStdString(caption), QString::fromStdString(id));
}

// The id is the data attached to the entry; the visible caption is never stored.
void FilmProfileTool::handleFilmProfileChange(int i) {
    section_.profile.id = profile_->comboBox()->itemValue(i);
    commit();
}

// Gives -1 when no entry of the current list carries the id.
int FilmProfileTool::profileIndex(const std::string& id) const {
    return profile_->comboBox()->findData(QString::fromStdString(id));
}

void FilmProfileTool::selectProfile(const std::string& id) {
    if (!CoreAssetsManager::instance().hasFilmProfiles()) return;
    // The list holds the films of the chosen type, so the wanted id may be absent. The type combo
    // then goes to its first entry and the refilled list is searched again. If that fails too,
    // index -1 leaves no entry selected, and section_ keeps its id.
    if (profileIndex(id) == -1) {
        filmType_->comboBox()->setCurrentIndex(0);
        handleFilmTypeChange(0);
    }
    profile_->comboBox()->setCurrentIndex(profileIndex(id));
}

void FilmProfileTool::refreshControls() {
    AdjustmentTool::refreshControls();
    selectProfile(section_.profile.id);
}

// The pattern's read leaves profile.id alone: the stored film stays unless an entry is activated.
void FilmProfileTool::handleValueAction(bool, bool) { applyControls(); }

// The film itself is not reset: profile.id is left alone, and the refresh looks it up again in the
// refilled list. Only the slider's field returns to its default.
void FilmProfileTool::handleReset() {
    filmType_->comboBox()->setCurrentIndex(0);
    handleFilmTypeChange(0);
    resetSliderFields();
    refreshAndCommit();
}

// The types must be filled first, since the profile list is built from the current type's text. Qt
// makes the first item added to an empty combo current, so the profiles shown are those of the
// first type.
void FilmProfileTool::onFilmProfilesState() {
    fillFilmTypes();
    handleFilmTypeChange(0);
}

} // namespace lumivant
