#pragma once
// The video player's frame: one 0..1 position slider, at least 300 px wide. Nothing supplies media
// yet, so moving the slider has no effect. GUI thread only.
#include <QWidget>

namespace lumivant {

class Slider;

class VideoPlayer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinimumWidth = 300;

    explicit VideoPlayer(QWidget* parent = nullptr);

    Slider* slider() const { return slider_; }

private slots:
    void handleSliderChange();

private:
    Slider* slider_ = nullptr;
};

} // namespace lumivant
