#pragma once
// The picture of one image file's preview. It loads lazily: a repeating timer polls, while the
// widget is shown, until it is on screen and the loads of the whole program are under their bound;
// each load runs as a job of the thumbnails' load group (session/ThumbnailLoadJobs.h), on a lowered
// kept thread of the program's owner of background work, and a generation counter drops results
// that a later reload made stale.
#include "ui/widgets/DeferredImage.h"

#include "imaging/PreviewImage.h"
#include "state/EditSettings.h"

#include <QTimer>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace lumivant {

class DeferredImage_Loaded : public DeferredImage {
    Q_OBJECT

public:
    // Loads in flight are compared with this before one more starts: at most one more runs.
    static constexpr int kMaxParallelLoads = 10;

    DeferredImage_Loaded(std::string path, const Config& config);
    // Returns at once; a load still running delivers nothing and is still counted until it ends.
    ~DeferredImage_Loaded() override;

    // Loads again (a delivered picture also drops the file's cached metadata).
    void reload();

    // Set right after construction, before the first tick.
    EditSettings editSettings;
    bool useEditSettings = false;
    std::string projectEntryId;

    const std::string& path() const { return path_; }
    const PreviewImage& result() const { return result_; }

    // Loads launched by every widget and not yet ended.
    static int activeLoads();

protected:
    // The timer ticks only while the widget is shown: a hidden one cannot reach the screen.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void startLoad();
    void handleResult(std::int64_t generation, PreviewImage result);

    std::string path_;
    QTimer timer_;
    bool waiting_ = false; // a load is wanted and not started: the timer runs while shown
    PreviewImage result_;
    std::shared_ptr<AsyncState> async_ = std::make_shared<AsyncState>();
};

} // namespace lumivant
