// What the editor image view paints, over the real editing session and renderers on the OpenCL
// device. Along crop, undo, redo and undo: once the renderer rests, the painted picture equals the
// picture a freshly made renderer gives for that edit and the view's request (within one 8-bit
// level), once that picture was shown no other follows it, and no viewport is ever cut from a
// prepared image it was not computed for. During a stream of commits (a slider drag): pictures
// keep coming, never of an older State than the one before, and the last is the last State's. A
// document made current again after its edit changed shows no frame of the edit it was left with.
#include "app/UIStateStore.h"
#include "catalog/CatalogRepository.h"
#include "commands/handlers/EditorCommands.h"
#include "imaging/DisplayScreens.h"
#include "session/EditSections.h"
#include "state/presets/PresetFile.h"
#include "session/RendererListener.h"
#include "ui/views/EditorImageView.h"

#include "../session/SessionTestSupport.h"
#include "support/ConsoleCapture.h"

#include <QPainter>

#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <memory>
#include <vector>

using namespace lumivant;
using namespace lumivant::test;

namespace {

// Hard edges between four flat quadrants and a gradient band: resampling differences show.
std::string writeQuadrantsJpeg(const std::filesystem::path& folder, int width, int height) {
    cv::Mat image(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool right = x >= width / 2, bottom = y >= height / 2;
            cv::Vec3b colour = !bottom ? (right ? cv::Vec3b(40, 200, 60) : cv::Vec3b(30, 40, 230))
                                       : (right ? cv::Vec3b(128, 128, 128) : cv::Vec3b(220, 60, 40));
            if (y % 97 < 6) colour = cv::Vec3b(250, 250, 250); // thin bright bars: halation
            colour[1] = static_cast<uchar>(std::min(255, colour[1] + 40 * x / width));
            image.at<cv::Vec3b>(y, x) = colour;
        }
    }
    const std::string path = (folder / "quadrants.jpg").string();
    EXPECT_TRUE(cv::imwrite(path, image, {cv::IMWRITE_JPEG_QUALITY, 95}));
    return path;
}

// The largest channel difference over `area` of two widget-sized pictures.
int largestDifference(const QImage& a, const QImage& b, const QRect& area) {
    int worst = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = area.left(); x <= area.right(); ++x) {
            worst = std::max({worst, std::abs(qRed(p[x]) - qRed(q[x])), std::abs(qGreen(p[x]) - qGreen(q[x])),
                              std::abs(qBlue(p[x]) - qBlue(q[x]))});
        }
    }
    return worst;
}

// The largest channel difference of the means of 16 x 16 blocks over `area`: grain and film
// damage are drawn anew by every film run, a picture of another crop or State differs in its blocks.
int largestBlockDifference(const QImage& a, const QImage& b, const QRect& area) {
    constexpr int side = 16;
    int worst = 0;
    for (int top = area.top(); top + side - 1 <= area.bottom(); top += side) {
        for (int left = area.left(); left + side - 1 <= area.right(); left += side) {
            int sum[2][3] = {};
            for (int y = top; y < top + side; ++y) {
                const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
                const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
                for (int x = left; x < left + side; ++x) {
                    sum[0][0] += qRed(p[x]), sum[0][1] += qGreen(p[x]), sum[0][2] += qBlue(p[x]);
                    sum[1][0] += qRed(q[x]), sum[1][1] += qGreen(q[x]), sum[1][2] += qBlue(q[x]);
                }
            }
            for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(sum[0][c] - sum[1][c]) / (side * side));
        }
    }
    return worst;
}

// A renderer of its own for one edit and one request: what a fresh open shows of that state.
QImage freshPicture(const std::string& path, const EditSettings& edit, Viewport viewport) {
    auto renderer = Renderer::Make(path, decoder_mode::raster);
    renderer->setEditSettings(edit);
    viewport.prepared = 0; // the fresh renderer numbers its own prepared images
    renderer->setViewport(viewport);
    EXPECT_TRUE(pumpUntil([&] { return renderer->isIdle() && !renderer->viewportProcessedImage().isNull(); }));
    return renderer->viewportProcessedImage();
}

class ViewShownPictureTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        UIStateStore::instance().state().editor.view = ViewOptions{};
        view = std::make_unique<EditorImageView>();
        view->resize(600, 400);
        view->show();
        UIStateStore::instance().mainWindow = view.get();
        refreshScreenNames();
        view->setViewportObserver([this](const Viewport& v) { lastSent = v; });
    }
    void TearDown() override {
        UIStateStore::instance().mainWindow = nullptr;
        SessionTest::TearDown();
        view.reset();
    }

    QImage shown() const { return view->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // Pumps until the renderer rests, keeping every distinct picture the view painted meanwhile.
    // At rest means idle also after the calls its jobs queued to this thread have been handled
    // (they may ask for more).
    std::vector<QImage> watchUntilRest() {
        std::vector<QImage> frames{shown()};
        const auto keep = [&] {
            QImage now = shown();
            if (now != frames.back()) frames.push_back(std::move(now));
        };
        const auto idle = [] {
            const Document* document = session().currentDocument();
            return document != nullptr && document->renderer->isIdle();
        };
        do {
            EXPECT_TRUE(pumpUntil([&] {
                keep();
                return idle();
            }));
            for (int i = 0; i < 20; ++i) {
                pumpFor(std::chrono::milliseconds(10));
                keep();
            }
        } while (!idle());
        return frames;
    }

    // The picture the view should show now: `frames.back()` with a fresh renderer's picture of the
    // current edit, for the view's last request, painted where the view paints its exact pictures.
    struct Wanted {
        QImage picture;
        QRect area; // where the renderer's picture lies
    };
    Wanted wantedPicture(const std::string& path, const QImage& frame) {
        const QImage expected = freshPicture(path, current().editSettings, lastSent);
        EXPECT_FALSE(expected.isNull());
        EXPECT_EQ(expected.size(), QSize(lastSent.displaySize.width, lastSent.displaySize.height));
        const QPoint at(static_cast<int>(std::max(0.0, view->offset().x())),
                        static_cast<int>(std::max(0.0, view->offset().y())));
        Wanted wanted{frame, QRect(at, expected.size()).intersected(frame.rect())};
        QPainter painter(&wanted.picture);
        painter.drawImage(at, expected);
        return wanted;
    }

    std::unique_ptr<EditorImageView> view;
    Viewport lastSent;
};

// A look as the editor applies it: a State of the test's own, or a branded preset.
struct Look {
    std::string name;
    std::optional<PresetEntry> preset; // else `state`, set through the film-state setter
    State state;
};

// Halation and a dark vignette, without grain: a look whose pictures repeat to the level.
State halationAndVignette() {
    State state = State::defaults();
    state.grain_options.enabled = false;
    state.halation_options.enabled = true;
    state.vignette_options.enabled = true;
    state.vignette_options.exposure.value = -1.5f;
    return state;
}

std::vector<Look> looks() {
    std::vector<Look> all{{"halation and vignette", std::nullopt, halationAndVignette()}};
    std::vector<std::filesystem::path> files;
    for (const auto& file : std::filesystem::directory_iterator(LUMIVANT_BRANDED_PRESETS_DIR)) files.push_back(file.path());
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        PresetEntry preset;
        EXPECT_TRUE(preset_file::read(preset, file.string())) << file;
        all.push_back({file.stem().string(), preset, preset.state});
    }
    return all;
}

class CropUndoWithLookTest : public ViewShownPictureTest, public ::testing::WithParamInterface<Look> {};

// Crop, undo, redo and undo with each look: after each key the view settles to a fresh
// renderer's picture of that state and shows no other after it.
TEST_P(CropUndoWithLookTest, AfterCropUndoRedoAndUndoTheViewShowsAFreshRenderersPictureAndNothingStaleAfterIt) {
    const Look& look = GetParam();
    const std::string path = writeQuadrantsJpeg(folder(), 1200, 800);
    ConsoleCapture console;
    session().openImages({path}, "");
    watchUntilRest();

    advance(Ms(5000)); // each change its own undo record
    if (look.preset) {
        session().applyPreset(*look.preset);
    } else {
        session().setState(look.state, true, true);
    }
    watchUntilRest();
    const State applied = current().editSettings.state;
    // Grain and damage differ from run to run: their pictures are compared by 16 x 16 block means.
    const bool drawnAnew = applied.grain_options.enabled || applied.film_damage.enabled;
    const auto difference = drawnAnew ? largestBlockDifference : largestDifference;
    const int tolerance = drawnAnew ? 6 : 1;

    CropSettings crop = current().editSettings.crop;
    crop.enabled = true;
    crop.crop = CropParams{0.13, 0.07, 0.71, 0.66};
    struct Step {
        const char* name;
        std::function<void()> act;
        bool cropped;
    };
    const std::vector<Step> road = {
        {"crop", [&] { session().setCropSettings(crop, CropSetFlags{}); }, true},
        {"undo", [] { history().undo(); }, false},
        {"redo", [] { history().redo(); }, true},
        {"undo", [] { history().undo(); }, false},
    };
    // The whole frame's film run waits until the view shows the right picture: the visible
    // rectangle's own run brings it, however long the whole frame takes.
    Gate& wholeFrame = probe->hold({RenderSequenceId::fullFrame, 10});
    for (const Step& step : road) {
        SCOPED_TRACE(step.name);
        advance(Ms(5000));
        wholeFrame.close();
        step.act();
        const QSize size = step.cropped ? QSize(852, 528) : QSize(1200, 800);
        ASSERT_TRUE(pumpUntil([&] { return QSize(lastSent.imageSize.width, lastSent.imageSize.height) == size; }));
        const Wanted early = wantedPicture(path, shown());
        EXPECT_TRUE(pumpUntil([&] { return difference(shown(), early.picture, early.area) <= tolerance; },
                              std::chrono::seconds(120)))
            << "the right picture waited for the whole frame";
        wholeFrame.open();
        const std::vector<QImage> frames = watchUntilRest();
        ASSERT_EQ(current().editSettings.crop.enabled, step.cropped);
        const State& kept = current().editSettings.state; // the look stays
        ASSERT_EQ(kept.grain_options.enabled, applied.grain_options.enabled);
        ASSERT_EQ(kept.film.profile.id, applied.film.profile.id);
        EXPECT_EQ(QSize(lastSent.imageSize.width, lastSent.imageSize.height),
                  step.cropped ? QSize(852, 528) : QSize(1200, 800));

        const Wanted wanted = wantedPicture(path, frames.back());
        ASSERT_FALSE(wanted.area.isEmpty());
        EXPECT_LE(difference(shown(), wanted.picture, wanted.area), tolerance) << "the view at rest";
        const auto right = std::find_if(frames.begin(), frames.end(), [&](const QImage& f) {
            return difference(f, wanted.picture, wanted.area) <= tolerance;
        });
        EXPECT_NE(right, frames.end()) << "the right picture never showed";
        for (auto later = right; later != frames.end(); ++later) {
            EXPECT_LE(difference(*later, wanted.picture, wanted.area), tolerance)
                << "picture " << (later - frames.begin()) << " of " << frames.size() << " came after the right one";
        }
    }
    EXPECT_EQ(console.text().find("pixelRect out of bounds"), std::string::npos) << console.text();
}

INSTANTIATE_TEST_SUITE_P(EveryLook, CropUndoWithLookTest, ::testing::ValuesIn(looks()),
                         [](const ::testing::TestParamInfo<Look>& info) {
                             std::string name;
                             for (const char c : info.param.name) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

// A slider drag: a State commit every 16 ms. The view keeps taking film-processed pictures while
// the commits come, each of a State no older than the one before, and at rest it shows the last
// State's picture.
TEST_F(ViewShownPictureTest, DuringAStreamOfCommitsFramesKeepComingNeverOlderAndTheLastIsOfTheLastState) {
    const std::string path = writeQuadrantsJpeg(folder(), 1200, 800);
    session().openImages({path}, "");
    watchUntilRest();
    State look = State::defaults();
    look.grain_options.enabled = false;
    look.film.enabled = true;

    std::vector<std::uint64_t> taken; // the State number of each picture the view took
    const auto look_at = [&] {
        const std::uint64_t state = view->viewportProcessedState();
        if (taken.empty() || state != taken.back()) taken.push_back(state);
    };
    look_at();
    const std::size_t before = taken.size();
    int commits = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(240);
    // Until eight new pictures have been taken while the commits keep coming.
    while (taken.size() < before + 8 && std::chrono::steady_clock::now() < deadline) {
        look.output.opacity.value = static_cast<float>(10 + commits++ % 90);
        session().setState(look, true, true);
        const auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(16);
        while (std::chrono::steady_clock::now() < next) {
            QCoreApplication::processEvents();
            look_at();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ASSERT_GE(taken.size(), before + 8) << "pictures taken during " << commits << " commits";
    EXPECT_TRUE(std::is_sorted(taken.begin(), taken.end())) << "a picture of an older State came after a newer";
    const std::vector<QImage> frames = watchUntilRest();
    look_at();
    EXPECT_TRUE(std::is_sorted(taken.begin(), taken.end()));
    EXPECT_EQ(taken.back(), current().renderer->viewportProcessedPicture().state);
    const Wanted wanted = wantedPicture(path, frames.back());
    EXPECT_LE(largestDifference(shown(), wanted.picture, wanted.area), 1) << "the last State's picture";
}

// Every road that applies a whole edit, taken after a drag has fed the renderer many States: the
// document's own renderer gets the applied State and the view settles to a fresh renderer's picture
// of it, with no other picture after it.
TEST_F(ViewShownPictureTest, EachWholeEditRoadGivesTheCanvasThePictureOfTheAppliedEdit) {
    State applied = halationAndVignette();
    applied.film_damage.period_jitter = applied.film_damage.freeze = true; // as a preset leaves them
    const CatalogRepository& catalog = CatalogRepository::instance();
    struct Road {
        const char* name;
        // Called once the image is open with the applied edit: what brings that edit back later.
        std::function<std::function<void()>(const std::string& path)> prepare;
    };
    const std::vector<Road> roads{
        {"snapshot restore", [&](const std::string& path) {
             const std::string id = catalog.createSnapshot(catalog.getOrCreateEntryId(path), "applied",
                                                           current().editSettings);
             EXPECT_FALSE(id.empty());
             return std::function<void()>([id] { commands::applySnapshot(id); });
         }},
        {"restore the stored edit", [](const std::string&) { return std::function<void()>(commands::restoreLastSession); }},
        {"paste", [](const std::string&) {
             commands::copyCurrentEdits();
             return std::function<void()>(commands::pasteToCurrentEdits);
         }},
        {"filmstrip paste", [](const std::string&) {
             commands::copyCurrentEdits();
             return std::function<void()>(commands::pasteFilmstripEdits);
         }},
        {"preset", [&](const std::string&) {
             PresetEntry preset;
             preset.state = applied;
             return std::function<void()>([preset] { session().applyPreset(preset); });
         }},
        {"snapshot to the filmstrip", [&](const std::string& path) {
             const std::string id = catalog.createSnapshot(catalog.getOrCreateEntryId(path), "applied",
                                                           current().editSettings);
             EXPECT_FALSE(id.empty());
             return std::function<void()>([id] { commands::applySnapshotToFilmstrip(id); });
         }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        const std::filesystem::path folderOfRoad = folder() / std::to_string(&road - roads.data());
        std::filesystem::create_directories(folderOfRoad);
        const std::string path = writeQuadrantsJpeg(folderOfRoad, 900, 600);
        EditSettings stored;
        stored.state = applied;
        ASSERT_TRUE(catalog.saveEntryEdit(catalog.insertEntry(path), stored));
        session().clearDocuments();
        session().openImages({path}, "");
        watchUntilRest();
        const std::function<void()> bringBack = road.prepare(path);

        // A drag: each move a State input of its own, each shown.
        State dragged = current().editSettings.state;
        for (int move = 0; move < 6; ++move) {
            advance(Ms(40));
            dragged.output.opacity.value = static_cast<float>(30 + 5 * move);
            session().setState(dragged, true, true);
            pumpFor(Ms(20));
        }
        watchUntilRest();
        ASSERT_EQ(current().editSettings.state.output.opacity.value, 55.0f);

        advance(Ms(5000));
        bringBack();
        const std::vector<QImage> frames = watchUntilRest();
        ASSERT_EQ(current().editSettings.state.output.opacity.value, applied.output.opacity.value);
        EXPECT_EQ(edit_sections::differingInputs(current().renderer->editSettings(), current().editSettings) &
                      (1u << change_kind::film_state),
                  0u)
            << "the renderer was not given the applied State";
        const Wanted wanted = wantedPicture(path, frames.back());
        ASSERT_FALSE(wanted.area.isEmpty());
        EXPECT_LE(largestDifference(shown(), wanted.picture, wanted.area), 1) << "the canvas at rest";
        const auto right = std::find_if(frames.begin(), frames.end(), [&](const QImage& f) {
            return largestDifference(f, wanted.picture, wanted.area) <= 1;
        });
        EXPECT_NE(right, frames.end()) << "the applied edit's picture never showed";
        for (auto later = right; later != frames.end(); ++later) {
            EXPECT_LE(largestDifference(*later, wanted.picture, wanted.area), 1)
                << "picture " << (later - frames.begin()) << " of " << frames.size() << " came after the right one";
        }
    }
}

// A document left keeps its film picture for when it is made current again, shown until its own
// film picture comes. Its edit changed while it was left (Apply to Filmstrip from the other
// document): made current again it shows no frame of the edit it was left with. Its film runs are
// held until its file has been drawn unprocessed (the picture kept would stand in meanwhile), then
// the canvas settles to a fresh renderer's picture of the present edit.
TEST_F(ViewShownPictureTest, ADocumentWhoseEditChangedWhileLeftShowsNoFrameOfTheEditBefore) {
    const State before = halationAndVignette();
    State applied = before;
    applied.halation_options.enabled = false;
    applied.vignette_options.exposure.value = 1.5f;
    const CatalogRepository& catalog = CatalogRepository::instance();
    std::vector<std::string> paths;
    for (const State& state : {before, applied}) {
        const std::filesystem::path into = folder() / std::to_string(paths.size());
        std::filesystem::create_directories(into);
        paths.push_back(writeQuadrantsJpeg(into, 900, 600));
        EditSettings stored;
        stored.state = state;
        ASSERT_TRUE(catalog.saveEntryEdit(catalog.insertEntry(paths.back()), stored));
    }
    session().openImages(paths, "");
    const QImage left = watchUntilRest().back(); // the first document's picture of the edit before
    session().switchDocument(1);
    watchUntilRest();
    commands::applyCurrentToFilmstrip();
    ASSERT_EQ(session().documents()[0].editSettings.state.vignette_options.exposure.value, 1.5f);

    Gate& viewportFilm = probe->hold(kFilmViewportStep);
    Gate& wholeFrame = probe->hold({RenderSequenceId::fullFrame, 10});
    const struct Opened {
        Gate& a;
        Gate& b;
        ~Opened() { a.open(), b.open(); } // whatever happens below: no renderer is left held
    } opened{viewportFilm, wholeFrame};
    session().switchDocument(0);
    std::vector<QImage> frames{shown()};
    const auto keep = [&] {
        QImage now = shown();
        if (now != frames.back()) frames.push_back(std::move(now));
    };
    ASSERT_TRUE(pumpUntil([&] {
        keep();
        return !current().renderer->fullSourcePicture().image.isNull();
    }));
    for (int i = 0; i < 20; ++i) {
        pumpFor(Ms(10));
        keep();
    }
    viewportFilm.open();
    wholeFrame.open();
    const std::vector<QImage> rest = watchUntilRest();
    frames.insert(frames.end(), rest.begin(), rest.end());

    const Wanted wanted = wantedPicture(paths[0], frames.back());
    ASSERT_FALSE(wanted.area.isEmpty());
    EXPECT_LE(largestDifference(shown(), wanted.picture, wanted.area), 1) << "the canvas at rest";
    ASSERT_GT(largestBlockDifference(wanted.picture, left, wanted.area), 30) << "the two edits are too alike to tell";
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const int fromLeft = largestBlockDifference(frames[i], left, wanted.area);
        EXPECT_GT(fromLeft, 6) << "frame " << i << " of " << frames.size()
                               << " shows the edit the document was left with (" << fromLeft << " levels from it)";
    }
}

} // namespace
