#pragma once
// Pictures that the film pipeline renders through the application's RenderState: a given input
// with a given State (a cell's preview with its edit), and a preset over the current document.
// At most one render per widget is in flight; a result of an older generation is dropped.
#include "ui/widgets/DeferredImage.h"

#include "state/State.h"

#include <QTimer>

#include <memory>
#include <string>

namespace lumivant {

class DeferredImage_Rendered : public DeferredImage {
    Q_OBJECT

public:
    explicit DeferredImage_Rendered(const Config& config);
    // Returns at once; a render still running delivers nothing.
    ~DeferredImage_Rendered() override;

    void setState(const State& state);
    // 8- or 16-bit BGR of the widget's proportions, resized to its pixel size.
    void setInput(const cv::Mat& image);
    // Renders 200 ms after the last call.
    void scheduleRender();
    // Back to the placeholder; a render in flight is dropped.
    void reset();

    const cv::Mat& input() const { return input_; }

private:
    void startRender();

    QTimer timer_;
    State filmState_;
    bool hasState_ = false;
    bool hasInput_ = false;
    cv::Mat input_;
    std::shared_ptr<AsyncState> async_ = std::make_shared<AsyncState>();
};

class DeferredImage_Rendered_Preset : public DeferredImage {
    Q_OBJECT

public:
    DeferredImage_Rendered_Preset(std::string presetId, const Config& config);
    ~DeferredImage_Rendered_Preset() override;

    static std::shared_ptr<DeferredImage_Rendered_Preset> create(const std::string& presetId, const Config& config);

    // Renders again at the next tick that may.
    void refresh();

private:
    void startRender(const std::string& presetId);

    QTimer timer_;
    std::shared_ptr<AsyncState> async_ = std::make_shared<AsyncState>();
};

} // namespace lumivant
