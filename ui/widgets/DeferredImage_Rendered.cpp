#include "ui/widgets/DeferredImage_Rendered.h"

#include "imaging/ImageConversions.h"
#include "session/EditorSession.h"
#include "session/RenderState.h"

#include <opencv2/imgproc.hpp>

namespace lumivant {

namespace {

constexpr int kRenderDebounceMs = 200;
constexpr int kPresetPollMs = 100;

// At the ratio the widget draws with, which also gives it its size from the picture
// (DeferredImage::finishConversion): with any other ratio each render would size the widget, and so
// the next render, by that factor again.
QSize pixelSize(const QWidget& widget) {
    const qreal ratio = widget.devicePixelRatioF();
    return {static_cast<int>(ratio * widget.width()), static_cast<int>(ratio * widget.height())};
}

} // namespace

DeferredImage_Rendered::DeferredImage_Rendered(const Config& config) : DeferredImage(config) {
    timer_.setInterval(kRenderDebounceMs);
    connect(&timer_, &QTimer::timeout, this, &DeferredImage_Rendered::startRender);
}

DeferredImage_Rendered::~DeferredImage_Rendered() {
    async_->alive.store(false);
    timer_.stop();
}

void DeferredImage_Rendered::setState(const State& state) {
    filmState_ = state;
    hasState_ = true;
    ++async_->generation;
}

void DeferredImage_Rendered::setInput(const cv::Mat& image) {
    if (image.empty()) {
        return; // nothing to render from; the last input stays
    }
    const QSize size = pixelSize(*this);
    cv::resize(image, input_, cv::Size(size.width(), size.height()), 0, 0, cv::INTER_LINEAR);
    hasInput_ = true;
    ++async_->generation;
}

void DeferredImage_Rendered::scheduleRender() { timer_.start(); }

void DeferredImage_Rendered::reset() {
    timer_.stop();
    hasState_ = false;
    ++async_->generation;
    setImage(cv::Mat(), NoError);
}

void DeferredImage_Rendered::startRender() {
    if (!hasState_ || !hasInput_) {
        return;
    }
    // Scrolled out of its list; a widget that is not shown at all still renders.
    if (isVisible() && visibleRegion().isEmpty()) {
        return;
    }
    RenderState& renders = RenderState::instance();
    if (!renders.isReady() || async_->running.load()) {
        return;
    }
    renders.renderAsync(toFloatRGBA(input_), filmState_, beginRender(async_, timer_));
}

DeferredImage_Rendered_Preset::DeferredImage_Rendered_Preset(std::string presetId, const Config& config)
    : DeferredImage(config) {
    timer_.setInterval(kPresetPollMs);
    connect(&timer_, &QTimer::timeout, this, [this, presetId = std::move(presetId)] { startRender(presetId); });
    timer_.start();
}

DeferredImage_Rendered_Preset::~DeferredImage_Rendered_Preset() {
    async_->alive.store(false);
    timer_.stop();
}

std::shared_ptr<DeferredImage_Rendered_Preset> DeferredImage_Rendered_Preset::create(const std::string& presetId,
                                                                                     const Config& config) {
    return std::make_shared<DeferredImage_Rendered_Preset>(presetId, config);
}

void DeferredImage_Rendered_Preset::refresh() {
    ++async_->generation;
    timer_.start();
}

void DeferredImage_Rendered_Preset::startRender(const std::string& presetId) {
    EditorSession& session = EditorSession::instance();
    if (session.hasDocument() && !session.openFailure().empty()) {
        // No picture to render the preset over: say so until refresh() asks again.
        timer_.stop();
        setImage(cv::Mat(), LoadFailed);
        return;
    }
    if (visibleRegion().isEmpty() || !session.hasDocument()) {
        return;
    }
    RenderState& renders = RenderState::instance();
    if (!renders.canRender() || async_->running.load()) {
        return;
    }
    const QSize size = pixelSize(*this);
    renders.renderPreset(presetId, size.width(), size.height(), beginRender(async_, timer_));
}

} // namespace lumivant
