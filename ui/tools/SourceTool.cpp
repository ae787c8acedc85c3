/*
 * Presents the input section of the current image and, beside it, the source profile. The sliders
 * and the defringe box edit section_, which the base class shows, reads and commits through the
 * session's input setter. The profile list works on a separate record, source_, with a commit of
 * its own. It is refilled from the ICC manager when a source has been prepared or an edit arrives,
 * always on the GUI thread. The lock button writes to the stored UI state and not to the image.
 */
#include "ui/tools/SourceTool.h"

#include "app/Handover.h"
#include "app/UIStateStore.h"
#include "imaging/IccManager.h"
#include "session/Renderer.h"
#include "ui/widgets/ComboBox.h"
#include "ui/widgets/NamedComboBox.h"


namespace lumivant {

namespace {
const states::Input& inputOf(const State& state) { return state.input; }

constexpr int kSpacing = 12;

// Returns a reference into the UI state store, so the same function serves for reading the lock
// and for setting it.
bool& sourceLocked() { return UIStateStore::instance().state().editor.tools.sourceLocked; }
} // namespace

// The base class gets a reader that picks the input section out of a state and the session setter
// that stores it.
SourceTool::SourceTool(StylingCode styling)
    : AdjustmentTool(styling, QStringLiteral("Source"), &inputOf, &EditorSession::setInput) {}

std::string SourceTool::toolName() const { return "Source Tool"; }

void SourceTool::addContents() {
    using states::Input;
    profile_ = new NamedComboBox(QStringLiteral("Color Profile"));
    bodyLayout()->addWidget(profile_);
    addSpacing(kSpacing);
    // The slider's limits come from the default section, so they do not depend on the image's
    // record.
    const states::Camera::Exposure exposure = defaultSection().camera.exposure;
    addFixedRangeSlider(
        QStringLiteral("Exposure Comp."), [](Input& input) -> float& { return input.camera.exposure.compensation; },
        exposure.min, exposure.max);
    // White-balance shifts fill their bar from their default.
    addRecordSlider(QStringLiteral("Temperature Comp."), [](Input& input) -> states::RangedValue& { return input.wb.temperature; },
                    std::nullopt);
    addRecordSlider(QStringLiteral("Tint Comp."), [](Input& input) -> states::RangedValue& { return input.wb.tint; },
                    std::nullopt);
    addRecordSlider(QStringLiteral("Defringe"),
                    [](Input& input) -> states::RangedValue& { return input.ca_reduction.amount; });
    addRecordSlider(QStringLiteral("Defringe Radius"),
                    [](Input& input) -> states::RangedValue& { return input.ca_reduction.details; });
    addSpacing(kSpacing);
    defringe_ = new QCheckBox(QStringLiteral("Defringe Enabled"));
    defringe_->setLayoutDirection(Qt::RightToLeft);
    bodyLayout()->addWidget(defringe_);

    // The profile has its own slot because it is stored in the source settings, outside the
    // section that handleValueAction commits.
    connect(profile_->comboBox(), SIGNAL(activated(int)), this, SLOT(handleIccProfileChanged(int)));
    connect(defringe_, SIGNAL(clicked()), this, SLOT(handleValueAction()));
    connectHeader();
    connect(header()->lockButton, SIGNAL(clicked()), this, SLOT(handleLock()));
    setToolEnabled(true);
    header()->onOffSwitch->hide();
    header()->lockButton->show();

    EditorSession& session = EditorSession::instance();
    disposables += session.sourcePreparedSubject().subscribe([this](int) { queueFillProfiles(); });
    disposables += session.editSettingsSubject().subscribe([this](const EditSettings& edit) {
        // Edits marked to suppress refreshing, as this tool's own commits may be, neither replace
        // source_ nor rebuild the list.
        if (edit.suppress_refresh) return;
        source_ = edit.source;
        queueFillProfiles();
    });
}

void SourceTool::setupControls() {
    // Gives the controls default values to show before any image has supplied a section.
    section_ = defaultSection();
    AdjustmentTool::setupControls();
    defringe_->setChecked(section_.ca_reduction.enabled);
}

void SourceTool::queueFillProfiles() {
    // Posting also means the list is filled from the document that is current when the call runs,
    // not when it was queued.
    postTo(this, [this] { fillProfiles(); });
}

void SourceTool::fillProfiles() {
    EditorSession& session = EditorSession::instance();
    // Without a document the list stays as it is; the pointer below may only be followed after
    // this check.
    if (!session.hasDocument()) return;
    const std::vector<std::string> names = IccManager::instance().profileNames();
    const Document& document = *session.currentDocument();
    ComboBox& profiles = *profile_->comboBox();
    profiles.clear();
    for (const std::string& name : names) {
        const QString text = QString::fromStdString(name);
        // The name is stored as the item's data too, which is what selectProfile searches.
        profiles.addItem(text, text);
    }
    // A profile can be chosen for raster images only. For other decoder modes the combo is
    // disabled and rests on its first entry, or on -1 when there are no profiles.
    if (document.renderer->decoderMode() == decoder_mode::raster) {
        selectProfile(document.editSettings.source.icc_profile);
        profile_->setEnabled(true);
    } else {
        profiles.setCurrentIndex(profiles.count() > 0 ? 0 : -1);
        profile_->setEnabled(false);
    }
}

void SourceTool::selectProfile(const std::string& name) {
    ComboBox& profiles = *profile_->comboBox();
    const int found = profiles.findData(QString::fromStdString(name));
    // A stored name missing from the list changes neither the selection nor the image, since only
    // an activated entry is committed.
    if (found >= 0) profiles.setCurrentIndex(found);
}

void SourceTool::handleIccProfileChanged(int index) {
    // Only the profile name changes in source_; its other fields go back as the last accepted edit
    // delivered them.
    source_.icc_profile = profile_->comboBox()->itemValue(index);
    EditorSession::instance().setSourceSettings(source_, true, true);
}

void SourceTool::refreshControls() {
    AdjustmentTool::refreshControls();
    defringe_->setChecked(section_.ca_reduction.enabled);
    // This runs on the GUI thread already, so the list is filled directly instead of being queued.
    fillProfiles();
    header()->lockButton->setChecked(sourceLocked());
}

void SourceTool::readControls() {
    AdjustmentTool::readControls();
    section_.ca_reduction.enabled = defringe_->isChecked();
}

void SourceTool::commit() {
    // The held section may carry an older developer record. Taking the image's current one just
    // before the commit keeps a slider move here from undoing the film developer tool's work.
    if (const std::optional<EditSettings> edit = EditorSession::instance().editSettings())
        section_.developer = edit->state.input.developer;
    AdjustmentTool::commit();
}

// Both flags are ignored: each slider action or click on the box reads the controls and commits.
void SourceTool::handleValueAction(bool, bool) { readAndCommit(); }

void SourceTool::handleReset() {
    // The fields are reset first, so that the refresh shows, and the commit sends, the new values.
    resetSliderFields();
    refreshAndCommit();
}

void SourceTool::handleLock() { sourceLocked() = header()->lockButton->isChecked(); }

} // namespace lumivant
