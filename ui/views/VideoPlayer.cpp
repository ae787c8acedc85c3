/*
 * Builds a margin-free row holding a single slider and routes the slider's moves to a slot that
 * does nothing.
 */
#include "ui/views/VideoPlayer.h"

#include "ui/widgets/Slider.h"

#include <QHBoxLayout>

namespace lumivant {

VideoPlayer::VideoPlayer(QWidget* parent) : QWidget(parent) {
    setMinimumWidth(kMinimumWidth);
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    setLayout(layout);
    slider_ = new Slider(this);
    layout->addWidget(slider_);
    slider_->setup(0.0f, 1.0f, 0.0f, 0.0f);
    slider_->setValue(0.0f);
    // String-based connections are matched by name at run time, so renaming either side still
    // compiles.
    connect(slider_, SIGNAL(sliderMoved()), this, SLOT(handleSliderChange()));
}

// No media to seek in yet.
void VideoPlayer::handleSliderChange() {}

} // namespace lumivant
