/*
 * Connects the two raw panels to the editor session. Edits published by the session are copied
 * into the tool's two sections and shown in both panels, while a control's action reads its own
 * part of a panel back into the matching section and commits it. White balance, pre-gain and
 * highlight preservation go out as a whole decoder section, the four tone sliders as a tone record
 * through a separate setter. Which panel is visible depends on the decoder of the current
 * document.
 */
#include "ui/tools/RawSettingsTool.h"

#include "session/EditorSession.h"
#include "state/EditSettings.h"
#include "ui/ToolHeader.h"
#include "ui/tools/RawSettingsPanels.h"
#include "ui/widgets/ComboBox.h"
#include "ui/widgets/IconButton.h"
#include "ui/widgets/NamedComboBox.h"
#include "ui/widgets/SliderTextInput.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

namespace lumivant {

RawSettingsTool::RawSettingsTool(StylingCode styling) : Tool(styling, true) {
    header()->titleLabel->setText(QStringLiteral("Raw Settings"));
    header()->onOffSwitch->hide();
}

// The observers capture this tool and write into its panels, so they are ended here, before
// members and base class are torn down.
RawSettingsTool::~RawSettingsTool() { disposables.dispose(); }

std::string RawSettingsTool::toolName() const { return "RawSettingsTool"; }

void RawSettingsTool::addContents() {
    applePanel_ = new AppleRawPanel;
    lumPanel_ = new LumRawPanel;
    bodyLayout()->addWidget(applePanel_);
    bodyLayout()->addWidget(lumPanel_);

    // Qt's activated signal reports a user's choice, not setCurrentIndex, so showing an image's
    // white balance does not commit it again.
    connect(applePanel_->whiteBalanceCombo->comboBox(), SIGNAL(activated(int)), this,
            SLOT(handleAppleCombo_white_balance(int)));
    for (SliderTextInput* slider : {applePanel_->tone.exposureSlider, applePanel_->tone.contrastSlider,
                                    applePanel_->tone.shadowsSlider, applePanel_->tone.highlightsSlider})
        connect(slider, SIGNAL(valueAction(bool, bool)), this, SLOT(handleAppleToneValueAction(bool, bool)));
    connect(lumPanel_->whiteBalanceCombo->comboBox(), SIGNAL(activated(int)), this,
            SLOT(handleLumCombo_white_balance(int)));
    // These two sliders are fields of the decoder's section itself and need the section commit,
    // unlike the tone sliders below.
    for (SliderTextInput* slider : {lumPanel_->preGainSlider, lumPanel_->preserveHighlightsSlider})
        connect(slider, SIGNAL(valueAction(bool, bool)), this, SLOT(handleLumRawValueAction(bool, bool)));
    for (SliderTextInput* slider : {lumPanel_->tone.exposureSlider, lumPanel_->tone.contrastSlider,
                                    lumPanel_->tone.shadowsSlider, lumPanel_->tone.highlightsSlider})
        connect(slider, SIGNAL(valueAction(bool, bool)), this, SLOT(handleLumToneValueAction(bool, bool)));
    connect(header()->resetButton, SIGNAL(clicked()), this, SLOT(handleReset()));

    EditorSession& session = EditorSession::instance();
    // A change of image may change the decoder, so the visible panel is chosen again; the values
    // follow with the edit settings.
    disposables += session.currentIndexSubject().subscribe([this](int) { updatePanels(); });
    disposables += session.editSettingsSubject().subscribe([this](const EditSettings& edit) { onEditSettings(edit); });
}

// Shows the copies held so far, which are default records until an edit has been received.
void RawSettingsTool::setupControls() {
    updatePanels();
    applePanel_->setValues(appleRaw_);
    lumPanel_->setValues(lumRaw_);
    setToolEnabled(true);
}

void RawSettingsTool::updatePanels() {
    const bool apple = EditorSession::instance().isAppleRawDocument();
    applePanel_->setVisible(apple);
    lumPanel_->setVisible(!apple);
    header()->titleLabel->setText(apple ? QStringLiteral("Raw Settings [Apple]") : QStringLiteral("Raw Settings [Lv]"));
}

// Both panels, the hidden one too: a later switch of decoder shows current values.
void RawSettingsTool::onEditSettings(const EditSettings& edit) {
    // An edit flagged this way leaves both the copies and the controls alone, so a slider being
    // moved is not set back under the user's hand.
    if (edit.suppress_refresh) return;
    appleRaw_ = edit.apple_raw;
    lumRaw_ = edit.lum_raw;
    applePanel_->setValues(appleRaw_);
    lumPanel_->setValues(lumRaw_);
}

// Every commit is a change for the history, whatever the control reported.
void RawSettingsTool::handleAppleRawValueAction(bool reallyChanged, bool) {
    if (!reallyChanged) return;
    applePanel_->readWhiteBalance(appleRaw_);
    // The whole section is sent, including the tone last read or received, so appleRaw_ has to be
    // current before a single field is changed.
    EditorSession::instance().setAppleRawSettings(appleRaw_, true, true);
}

void RawSettingsTool::handleAppleToneValueAction(bool reallyChanged, bool) {
    if (!reallyChanged) return;
    // The tone is read into the held copy rather than a temporary, so a later white balance commit
    // carries the same tone.
    applePanel_->tone.read(appleRaw_.tone);
    EditorSession::instance().setRawTone(appleRaw_.tone, true, true);
}

void RawSettingsTool::handleLumRawValueAction(bool reallyChanged, bool) {
    if (!reallyChanged) return;
    // Fills white balance, pre-gain and highlight preservation in one go; the tone in lumRaw_
    // stays as last read or received.
    lumPanel_->readRaw(lumRaw_);
    EditorSession::instance().setLumRawSettings(lumRaw_, true, true);
}

void RawSettingsTool::handleLumToneValueAction(bool reallyChanged, bool) {
    if (!reallyChanged) return;
    lumPanel_->tone.read(lumRaw_.tone);
    EditorSession::instance().setRawTone(lumRaw_.tone, true, true);
}

// An activated entry is passed on as a real change, even when it is the one already shown.
void RawSettingsTool::handleAppleCombo_white_balance(int) { handleAppleRawValueAction(true, false); }

void RawSettingsTool::handleLumCombo_white_balance(int) { handleLumRawValueAction(true, false); }

// Only the active decoder's section: the other one stays as the image holds it.
void RawSettingsTool::handleReset() {
    EditorSession& session = EditorSession::instance();
    if (session.isAppleRawDocument()) {
        // The panel is set from the fresh record before the commit, because the tool does not
        // refresh from its own commits.
        appleRaw_ = AppleRawSettings{};
        applePanel_->setValues(appleRaw_);
        session.setAppleRawSettings(appleRaw_, true, true);
    } else {
        lumRaw_ = LumRawSettings{};
        lumPanel_->setValues(lumRaw_);
        session.setLumRawSettings(lumRaw_, true, true);
    }
}

} // namespace lumivant
