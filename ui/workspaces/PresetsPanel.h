#pragma once
// The editor's presets panel: the presets tool over the grid of preset thumbnails, stacked from
// the top 4 pixels apart, the panel no smaller than they need. GUI thread only.
#include <QWidget>

namespace lumivant {

class PresetList;
class PresetsTool;

class PresetsPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSpacing = 4;

    explicit PresetsPanel(QWidget* parent = nullptr);

    PresetsTool* presetsTool() const { return presetsTool_; }
    PresetList* presetList() const { return presetList_; }

private:
    PresetsTool* presetsTool_;
    PresetList* presetList_;
};

} // namespace lumivant
