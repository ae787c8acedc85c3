#pragma once
// The editing session as the editor drives it, on the real OpenCL device and the real catalog of
// the test's private data home: every renderer the session makes reports the steps it starts to
// a probe, which can also hold a step at a gate; the undo history runs on a clock the test sets.
#include "app/UIStateStore.h"
#include "catalog/CatalogRepository.h"
#include "session/EditHistory.h"
#include "session/EditorSession.h"
#include "session/Renderer.h"
#include "state/EditSettings.h"

#include "StepRecord.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace lumivant::test {

inline constexpr StepId kDecodeStep{RenderSequenceId::loader, 2};
inline constexpr StepId kCropStep{RenderSequenceId::crop, 3};
inline constexpr StepId kPrepareStep{RenderSequenceId::crop, 4};
inline constexpr StepId kFilmViewportStep{RenderSequenceId::viewport, 7};

// The steps every renderer of the session starts, in order, since the last clear.
class StepProbe : public StepRecord {
public:
    // Each renderer shares the probe: a parked renderer may run on after its test.
    static RendererHooks hooksOf(std::shared_ptr<StepProbe> probe) {
        RendererHooks hooks;
        hooks.stepStarting = [probe = std::move(probe)](RenderSequenceId sequence, int step) {
            probe->started({sequence, step});
        };
        return hooks;
    }
};

// The catalog of the test's private data home.
inline CatalogRepository& testCatalog() { return CatalogRepository::instance(); }

// A crop of the middle of the picture, turned by `rotation`.
inline CropSettings middleCrop(double rotation = 0.0) {
    CropSettings crop;
    crop.enabled = true;
    crop.rotation = rotation;
    crop.crop = CropParams{0.1, 0.1, 0.6, 0.5};
    return crop;
}

// Runs the GUI thread's posted work until `done` or a generous deadline.
inline bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(300)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    QCoreApplication::processEvents();
    return true;
}

// Runs the GUI thread's posted work for a while (to see that nothing comes).
inline void pumpFor(std::chrono::milliseconds span) {
    pumpUntil([] { return false; }, span);
}

// A smooth picture with a few hard edges, written as an untagged JPEG.
inline std::string writeTestJpeg(const std::filesystem::path& folder, const std::string& name, int width = 96,
                                 int height = 64) {
    cv::Mat image(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool edge = ((x / 11) + (y / 7)) % 3 == 0;
            image.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uchar>(30 + 160 * x / width),
                                                  static_cast<uchar>(edge ? 220 : 50 + 150 * y / height), 120);
        }
    }
    const std::string path = (folder / name).string();
    EXPECT_TRUE(cv::imwrite(path, image));
    return path;
}

// The application-wide session and history as each test finds them: no document, default undo
// settings, a clock that moves only when the test says, and renderers that report to `probe`.
class SessionTest : public ::testing::Test {
protected:
    using Ms = std::chrono::milliseconds;

    void SetUp() override {
        UIStateStore& store = UIStateStore::instance();
        store.ready = true;
        store.setCropEditing(false, false);
        session().clearDocuments();
        previousFactory_ = session().setRendererFactory(
            [probe = probe](const std::string& path, std::int32_t mode, std::shared_ptr<RendererListener> listener) {
                return Renderer::Make(path, mode, std::move(listener), StepProbe::hooksOf(probe));
            });
        history().configure(UndoSettings{});
        history().setClock([now = now_] { return EditHistory::TimePoint(Ms(now->load())); });
        subscriptions_ += session().editSettingsSubject().subscribe([this](const EditSettings& e) { published.push_back(e); });
    }

    void TearDown() override {
        subscriptions_.dispose();
        session().clearDocuments();
        // No renderer of this test runs on: the next test's counts and the process's exit find none.
        EXPECT_TRUE(pumpUntil([] {
            session().purgeRetiredRenderers();
            return session().retiredRenderers().empty();
        }));
        EXPECT_TRUE(session().waitForRendererReleases(std::chrono::seconds(120)));
        session().setRendererFactory(previousFactory_);
        history().setClock({});
    }

    static EditorSession& session() { return EditorSession::instance(); }
    static EditHistory& history() { return EditHistory::instance(); }
    static Document& current() { return *session().currentDocument(); }

    void advance(Ms span) { *now_ += span.count(); }

    // Until the current renderer has no job, its calls delivered.
    static void settle() {
        ASSERT_TRUE(pumpUntil([] {
            const Document* document = session().currentDocument();
            return document == nullptr || document->renderer->isIdle();
        })) << "the renderer never became idle";
    }

    // As settle(), then until the presets' thumbnails, which take a copy of the current document's
    // thumbnail a pause after its picture and publish the editor's state, have come: a count made
    // after this is never on one side of their timer.
    static void settleWithPresetThumbnails() {
        settle();
        ASSERT_TRUE(pumpUntil([] { return !session().presetRenderPending(); })) << "the presets' thumbnails never came";
    }

    const std::filesystem::path& folder() {
        if (folder_.empty()) folder_ = makeTempDir("lumivant-session");
        return folder_;
    }

    std::shared_ptr<StepProbe> probe = std::make_shared<StepProbe>();
    std::vector<EditSettings> published; // every editSettingsSubject value
    rx::CompositeDisposable subscriptions_;

private:
    std::shared_ptr<std::atomic<std::int64_t>> now_ = std::make_shared<std::atomic<std::int64_t>>(1'000'000);
    EditorSession::RendererFactory previousFactory_;
    std::filesystem::path folder_;
};

} // namespace lumivant::test
