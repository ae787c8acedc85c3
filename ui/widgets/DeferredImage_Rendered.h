#pragma once
// Pictures that the film pipeline renders through the application's RenderState: a given input
// with a given State (a cell's preview with its edit), and a preset over the current document.
// A widget owes a render when asked for one; it asks the render state once it is shown on screen
// (a widget never shown asks at once; one scrolled out of its list asks at its first paint), and
// the render state starts it once it may. A new request overtakes the one in flight, whose picture
// is then dropped; the widget's end withdraws its request.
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

    // A new State or input while a render is in flight: that render's picture is dropped and the
    // render is owed again.
    void setState(const State& state);
    // 8- or 16-bit BGR of the widget's proportions, resized to its pixel size.
    void setInput(const cv::Mat& image);
    // Renders 200 ms after the last call.
    void scheduleRender();
    // Back to the placeholder; a render in flight is dropped.
    void reset();

    const cv::Mat& input() const { return input_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void changed();
    void askWhenShown();

    QTimer pause_;
    State filmState_;
    bool hasState_ = false;
    bool hasInput_ = false;
    bool owed_ = false;     // a render is wanted and not yet asked for
    bool inFlight_ = false; // asked for, its picture not yet here
    cv::Mat input_;
    std::shared_ptr<AsyncState> async_ = std::make_shared<AsyncState>();
};

class DeferredImage_Rendered_Preset : public DeferredImage {
    Q_OBJECT

public:
    DeferredImage_Rendered_Preset(std::string presetId, const Config& config);
    ~DeferredImage_Rendered_Preset() override;

    static std::shared_ptr<DeferredImage_Rendered_Preset> create(const std::string& presetId, const Config& config);

    // Renders again (over the current document).
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void askWhenShown();

    std::string presetId_;
    bool owed_ = true;
    std::shared_ptr<AsyncState> async_ = std::make_shared<AsyncState>();
};

} // namespace lumivant
