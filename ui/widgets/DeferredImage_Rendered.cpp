#include "ui/widgets/DeferredImage_Rendered.h"

#include "app/Handover.h"
#include "imaging/ImageConversions.h"
#include "session/EditorSession.h"
#include "session/RenderState.h"

#include <opencv2/imgproc.hpp>

namespace lumivant {

namespace {

constexpr int kRenderPauseMs = 200;

// At the ratio the widget draws with, which also gives it its size from the picture
// (DeferredImage::finishConversion): with any other ratio each render would size the widget, and so
// the next render, by that factor again.
QSize pixelSize(const QWidget& widget) {
    const qreal ratio = widget.devicePixelRatioF();
    return {static_cast<int>(ratio * widget.width()), static_cast<int>(ratio * widget.height())};
}

// Shown but out of its list's view: it asks at its first paint instead. A widget not shown at all
// (a tool's picture not yet placed) asks at once.
bool outOfView(const QWidget& widget) { return widget.isVisible() && widget.visibleRegion().isEmpty(); }

} // namespace

DeferredImage_Rendered::DeferredImage_Rendered(const Config& config) : DeferredImage(config) {
    pause_.setSingleShot(true);
    pause_.setInterval(kRenderPauseMs);
    connect(&pause_, &QTimer::timeout, this, [this] {
        owed_ = true;
        askWhenShown();
    });
}

DeferredImage_Rendered::~DeferredImage_Rendered() {
    async_->alive.store(false);
    RenderState::instance().withdraw(this);
}

void DeferredImage_Rendered::setState(const State& state) {
    filmState_ = state;
    hasState_ = true;
    changed();
}

void DeferredImage_Rendered::setInput(const cv::Mat& image) {
    if (image.empty()) {
        return; // nothing to render from; the last input stays
    }
    const QSize size = pixelSize(*this);
    cv::resize(image, input_, cv::Size(size.width(), size.height()), 0, 0, cv::INTER_LINEAR);
    hasInput_ = true;
    changed();
}

void DeferredImage_Rendered::changed() {
    if (!inFlight_) {
        return;
    }
    // The render in flight shows what was: dropped, and the render owed again after the pause.
    RenderState::instance().withdraw(this);
    inFlight_ = false;
    pause_.start();
}

void DeferredImage_Rendered::scheduleRender() { pause_.start(); }

void DeferredImage_Rendered::reset() {
    pause_.stop();
    RenderState::instance().withdraw(this);
    owed_ = false;
    inFlight_ = false;
    hasState_ = false;
    setImage(cv::Mat(), NoError);
}

void DeferredImage_Rendered::paintEvent(QPaintEvent* event) {
    DeferredImage::paintEvent(event);
    // Scrolled into view: asked on the next turn (the render state may prompt, never inside a paint).
    if (owed_) postTo(this, [this] { askWhenShown(); });
}

void DeferredImage_Rendered::askWhenShown() {
    if (!owed_ || !hasState_ || !hasInput_ || outOfView(*this)) {
        return;
    }
    owed_ = false;
    inFlight_ = true;
    RenderState::instance().request(
        this,
        [rgba = toFloatRGBA(input_), state = std::make_shared<const State>(filmState_)] {
            return std::optional<RenderState::Render>(RenderState::Render{rgba, state});
        },
        renderAnswer(async_, [this] { inFlight_ = false; }));
}

DeferredImage_Rendered_Preset::DeferredImage_Rendered_Preset(std::string presetId, const Config& config)
    : DeferredImage(config), presetId_(std::move(presetId)) {
    postTo(this, [this] { askWhenShown(); });
}

DeferredImage_Rendered_Preset::~DeferredImage_Rendered_Preset() {
    async_->alive.store(false);
    RenderState::instance().withdraw(this);
}

std::shared_ptr<DeferredImage_Rendered_Preset> DeferredImage_Rendered_Preset::create(const std::string& presetId,
                                                                                     const Config& config) {
    return std::make_shared<DeferredImage_Rendered_Preset>(presetId, config);
}

void DeferredImage_Rendered_Preset::refresh() {
    RenderState::instance().withdraw(this);
    owed_ = true;
    askWhenShown();
}

void DeferredImage_Rendered_Preset::paintEvent(QPaintEvent* event) {
    DeferredImage::paintEvent(event);
    if (owed_) postTo(this, [this] { askWhenShown(); });
}

void DeferredImage_Rendered_Preset::askWhenShown() {
    if (!owed_) {
        return;
    }
    EditorSession& session = EditorSession::instance();
    if (session.hasDocument() && !session.openFailure().empty()) {
        // No picture to render the preset over: say so until refresh() asks again.
        owed_ = false;
        setImage(cv::Mat(), LoadFailed);
        return;
    }
    if (visibleRegion().isEmpty()) {
        return;
    }
    owed_ = false;
    const QSize size = pixelSize(*this);
    // Started once there is a current document, and its input to render over.
    RenderState::instance().request(
        this,
        [presetId = presetId_, size] {
            return RenderState::instance().presetRender(presetId, size.width(), size.height());
        },
        renderAnswer(async_, [] {}), [] { return EditorSession::instance().hasDocument(); });
}

} // namespace lumivant
