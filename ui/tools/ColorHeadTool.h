#pragma once
// The colour head of the print stage: three colour-balance sliders that "Gang" can tie together,
// the split toning, how much exposure the shift preserves and how strongly it is blended in. It
// edits the colour head and toning records of the print section, both through one setColorHead;
// the tool's copy is the whole print section, of which it commits only those two records.
#include "ui/tools/AdjustmentTool.h"

class QCheckBox;

namespace lumivant {

class ColorHeadTool : public AdjustmentTool<states::Print> {
    Q_OBJECT
public:
    explicit ColorHeadTool(StylingCode styling);

    void addContents() override;
    void setupControls() override;
    std::string toolName() const override;

    QCheckBox* gangBox() const { return gang_; }

private slots:
    void handleYellowBlue(bool changed, bool undo);
    void handleMagentaGreen(bool changed, bool undo);
    void handleCyanRed(bool changed, bool undo);
    void handleReset();
    void handleValueAction(bool reallyChanged = true, bool saveForUndo = true);

private:
    void refreshControls() override;
    void readControls() override;
    void commit() override;
    // With "Gang" checked the two other colour sliders take the moved one's value, in this order.
    void gangFrom(SliderTextInput* moved, SliderTextInput* first, SliderTextInput* second);

    SliderTextInput* yellow_ = nullptr;
    SliderTextInput* magenta_ = nullptr;
    SliderTextInput* cyan_ = nullptr;
    QCheckBox* gang_ = nullptr;
};

} // namespace lumivant
