#pragma once
// The raw decoder's settings of the current camera raw image: white balance and the tone of the
// decoded picture, and for the system's own decoder a pre-gain and highlight preservation. The
// tool keeps copies of both decoders' sections and shows the panel of the decoder the current
// document uses; it has no switch, and its reset returns only that decoder's section to its
// defaults. Commits go through the session's raw setters with (true, true), so the tool never
// refreshes from its own commits. GUI thread only.
#include "state/RawSettings.h"
#include "ui/Tool.h"

struct EditSettings;

namespace lumivant {

class AppleRawPanel;
class LumRawPanel;

class RawSettingsTool : public Tool {
    Q_OBJECT
public:
    explicit RawSettingsTool(StylingCode styling);
    // The subscriptions end while the panels still exist.
    ~RawSettingsTool() override;

    void addContents() override;
    void setupControls() override;
    std::string toolName() const override;

    AppleRawPanel* applePanel() const { return applePanel_; }
    LumRawPanel* lumPanel() const { return lumPanel_; }

public slots:
    void handleAppleRawValueAction(bool reallyChanged = true, bool saveForUndo = true);
    void handleAppleToneValueAction(bool reallyChanged = true, bool saveForUndo = true);
    void handleLumRawValueAction(bool reallyChanged = true, bool saveForUndo = true);
    void handleLumToneValueAction(bool reallyChanged = true, bool saveForUndo = true);
    void handleReset();
    void handleAppleCombo_white_balance(int i);
    void handleLumCombo_white_balance(int i);

private:
    void updatePanels();
    void onEditSettings(const EditSettings& edit);

    AppleRawPanel* applePanel_ = nullptr;
    LumRawPanel* lumPanel_ = nullptr;
    AppleRawSettings appleRaw_;
    LumRawSettings lumRaw_;
};

} // namespace lumivant
