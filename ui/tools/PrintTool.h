#pragma once
// The print stage: the print medium (a print profile or a built-in transform), its target white,
// the print exposure, contrast, colour density, saturation and the analogue range limiter. The
// list of media is refilled at each refresh. Only an activated entry changes the image's medium;
// every other commit keeps the stored one, whatever entry the list stands on. The colour head
// and toning records belong to the colour head tool: each commit takes them from the image.
#include "ui/tools/AdjustmentTool.h"

class QCheckBox;

namespace lumivant {

class NamedComboBox;

class PrintTool : public AdjustmentTool<states::Print> {
    Q_OBJECT
public:
    explicit PrintTool(StylingCode styling);

    void addContents() override;
    void setupControls() override;
    std::string toolName() const override;

    NamedComboBox* profileCombo() const { return profile_; }
    QCheckBox* rangeLimiterBox() const { return rangeLimiter_; }

private slots:
    void handleReset();
    void initProfilesList_Internal();
    void handleProfileChange(int i);
    void enableControls();
    void handleValueAction(bool reallyChanged = true, bool saveForUndo = true);

private:
    void refreshControls() override;
    void readControls() override;
    void commit() override;

    NamedComboBox* profile_ = nullptr;
    SliderTextInput* targetWhite_ = nullptr;
    QCheckBox* rangeLimiter_ = nullptr;
};

} // namespace lumivant
