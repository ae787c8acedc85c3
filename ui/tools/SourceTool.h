#pragma once
// How the source image is taken in: the colour profile a raster image is read in, white-balance
// and exposure compensation, and defringe. Its header carries the preset lock instead of a
// switch; the body is never dimmed. The developer record inside the input section belongs to the
// film developer tool: each commit takes it from the image.
#include "ui/tools/AdjustmentTool.h"

class QCheckBox;

namespace lumivant {

class NamedComboBox;

class SourceTool : public AdjustmentTool<states::Input, false> {
    Q_OBJECT
public:
    explicit SourceTool(StylingCode styling);

    void addContents() override;
    void setupControls() override;
    std::string toolName() const override;

    NamedComboBox* profileCombo() const { return profile_; }
    QCheckBox* defringeBox() const { return defringe_; }

private slots:
    void handleReset();
    void handleLock();
    void handleIccProfileChanged(int index);
    void handleValueAction(bool reallyChanged = true, bool saveForUndo = true);

private:
    void refreshControls() override;
    void readControls() override;
    void commit() override;
    void fillProfiles();
    void selectProfile(const std::string& name);
    // Queued to the GUI thread: the observers run on the publishing thread.
    void queueFillProfiles();

    SourceSettings source_;
    NamedComboBox* profile_ = nullptr;
    QCheckBox* defringe_ = nullptr;
};

} // namespace lumivant
