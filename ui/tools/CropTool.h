#pragma once
// The side-panel tool of the current image's crop: the on/off switch, the crop-mode button, a
// turn by 90 degrees, the proportions of the crop rectangle (a list of ratios and two number
// fields around a swap button) and two perspective sliders. The rectangle itself is drawn in the
// crop editor; tool and editor never call each other, both write through the session's
// setCropSettings and listen to its streams. The tool keeps no copy of the crop: every action
// starts from the current document's. Almost every control switches crop mode on, where commits
// reach only the editor and are rendered when crop mode ends. GUI thread only.
#include "ui/Tool.h"
#include "ui/tools/CropProportionEntry.h"

#include <QString>

struct CropSettings;
struct EditSettings;
class QLineEdit;

namespace lumivant {

class IconButton;
class NamedComboBox;
class SliderTextInput;
struct UIState;

class CropTool : public Tool {
    Q_OBJECT
public:
    explicit CropTool(StylingCode styling);
    // The subscriptions end while the controls still exist.
    ~CropTool() override;

    void addContents() override;
    void setupControls() override;
    std::string toolName() const override;

    // A whole number without decimals, any other with two.
    static QString formatProportion(float value);

    SliderTextInput* perspectiveHSlider() const { return perspectiveHSlider_; }
    SliderTextInput* perspectiveVSlider() const { return perspectiveVSlider_; }
    NamedComboBox* ratioCombo() const { return ratioCombo_; }
    QLineEdit* proportionXEdit() const { return proportionXEdit_; }
    QLineEdit* proportionYEdit() const { return proportionYEdit_; }
    IconButton* swapProportionsButton() const { return swapProportionsButton_; }

public slots:
    void handleReset();
    void handleRotate90();
    void handleCrop();
    void handleCropValueAction(bool reallyChanged = true, bool saveForUndo = true);
    void handlePersp();
    void handleEnable();
    void handleProportionsChanged(int index);
    void handleSwap();
    void handleProportionEditFinished();

private:
    CropSettings currentCropSettings() const;
    void commit(const CropSettings& settings);
    void enterCropMode();
    void checkSwitch();
    void showProportions(float x, float y);
    void updateSwapButton();
    void refreshControls();
    void onEditSettings(const EditSettings& edit);
    void onSourcePrepared();
    void onCropSettings(const CropSettings& crop);
    void onUiState(const UIState& state);

    SliderTextInput* perspectiveHSlider_ = nullptr;
    SliderTextInput* perspectiveVSlider_ = nullptr;
    NamedComboBox* ratioCombo_ = nullptr;
    QLineEdit* proportionXEdit_ = nullptr;
    QLineEdit* proportionYEdit_ = nullptr;
    IconButton* swapProportionsButton_ = nullptr;
    // What showProportions last put in the fields: a field left holding it changes nothing.
    crop_proportions::FieldTexts shownProportions_;
};

} // namespace lumivant
