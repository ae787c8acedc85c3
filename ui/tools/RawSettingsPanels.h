#pragma once
// The controls of the two raw decoders' sections: one panel for the platform's decoder, one for
// the system's own. Each panel shows a section's values without emitting anything and reads its
// controls back into a section; the raw settings tool owns the connections.
#include "state/RawSettings.h"

#include <QWidget>

namespace lumivant {

class NamedComboBox;
class SliderTextInput;

// The four tone sliders both decoders share, in display order.
struct ToneSliders {
    SliderTextInput* exposureSlider = nullptr;
    SliderTextInput* contrastSlider = nullptr;
    SliderTextInput* shadowsSlider = nullptr;
    SliderTextInput* highlightsSlider = nullptr;

    void build(QWidget& panel);
    void setValues(const ToneSettings& tone) const;
    void read(ToneSettings& tone) const;
};

class AppleRawPanel : public QWidget {
    Q_OBJECT

public:
    explicit AppleRawPanel(QWidget* parent = nullptr);

    void setValues(const AppleRawSettings& raw);
    // The combo's choice into `white_balance`.
    void readWhiteBalance(AppleRawSettings& raw) const;

    NamedComboBox* whiteBalanceCombo = nullptr;
    ToneSliders tone;
};

class LumRawPanel : public QWidget {
    Q_OBJECT

public:
    explicit LumRawPanel(QWidget* parent = nullptr);

    void setValues(const LumRawSettings& raw);
    // The combo's choice, the pre-gain and the highlight preservation.
    void readRaw(LumRawSettings& raw) const;

    NamedComboBox* whiteBalanceCombo = nullptr;
    SliderTextInput* preGainSlider = nullptr;
    SliderTextInput* preserveHighlightsSlider = nullptr;
    ToneSliders tone;
};

} // namespace lumivant
