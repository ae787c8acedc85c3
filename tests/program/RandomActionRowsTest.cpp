// Seeded random sequences of what a user does in the editor, given from outside as a busy machine
// delivers them (a change and the keys after it in one piece): looks, "Exposure Comp." clicked and
// dragged, crops, undo and redo, snapshots saved and restored, edits copied and pasted, the other
// image and the editor closed and opened again. A model of the edit follows the actions
// (`EditModel`); after each bunch the canvas must come to the picture of the model's edit within a
// bound, and nothing else may follow that picture. The picture of an edit is a fresh render: the
// canvas of an image just made current (a switch of images gives it a new renderer) or just opened.
//
// LUMIVANT_RANDOM_SEEDS ("7", "3,8,21" or "1-40") runs other seeds, LUMIVANT_RANDOM_ACTIONS other
// lengths. A failure names the seed and the actions given so far.
#include "EditModel.h"
#include "ProgramRows.h"

#include <cstdlib>
#include <map>
#include <sstream>
#include <tuple>

using namespace lumivant::program;
using namespace lumivant::program::rows;

namespace {

// The seeds CI runs; a longer set on demand.
std::vector<std::uint32_t> randomSeeds(std::vector<std::uint32_t> short_) {
    const char* text = std::getenv("LUMIVANT_RANDOM_SEEDS");
    if (text == nullptr || *text == '\0') return short_;
    std::vector<std::uint32_t> seeds;
    std::stringstream list(text);
    std::string item;
    while (std::getline(list, item, ',')) {
        const std::size_t dash = item.find('-');
        const std::uint32_t first = static_cast<std::uint32_t>(std::stoul(item.substr(0, dash)));
        const std::uint32_t last = dash == std::string::npos ? first : static_cast<std::uint32_t>(std::stoul(item.substr(dash + 1)));
        for (std::uint32_t seed = first; seed <= last; ++seed) seeds.push_back(seed);
    }
    return seeds;
}

int randomActionCount() {
    const char* text = std::getenv("LUMIVANT_RANDOM_ACTIONS");
    return text != nullptr && *text != '\0' ? std::max(1, std::atoi(text)) : 12;
}

// Two pictures of one edit (film grain drawn anew, a reduced picture of it) stay within this;
// the edits of a sequence lie further apart than kOtherEdit.
constexpr double kSameEdit = 3.0;
constexpr double kOtherEdit = 8.0;
// From the last input of a bunch to the picture of the model's edit.
constexpr auto kBound = 30s;
// A picture that stays this long has come to rest; after the right picture the canvas is watched
// this long for anything else.
constexpr auto kQuiet = 3s;
constexpr auto kAfterRight = 2500ms;

// The looks the row clicks, by their place in the presets list: Classic B&W, Cinema Night, Cross
// Processed (Cinema Day lies within kOtherEdit of Cinema Night on the hills).
constexpr int kLookCells[] = {3, 2, 4};
constexpr int kLooks = 3;
// "Exposure Comp." clicked this far right of its handle at 0 (a slider takes the value under the
// pointer: the same place gives the same value).
constexpr int kExposureOffsets[] = {22, -22};
constexpr int kExposures = 2;

class RandomActionRows : public ProgramRows {
protected:
    using Key = std::tuple<int, int, int, bool>; // image, look, exposure, crop

    Key keyOf(int image, const Edit& edit) const { return {image, edit.look, edit.exposure, edit.crop}; }
    Key currentKey() const { return keyOf(model->current(), model->edit()); }

    std::string context() const {
        return "seed " + std::to_string(seed) + ", actions given: " + describe(given);
    }

    // The unprocessed source drawn on the canvas is no render of an edit that changes the picture.
    static bool notUnprocessed(const QImage& picture, const Edit& edit, const QImage& source) {
        if (edit.look == 0 && edit.exposure == 0) return true;
        return differenceFromUnprocessed(picture, source, edit.crop) > 3 * kSameState;
    }

    // The canvas once it rests on a picture that can be the render of the model's edit, which has
    // none yet: not the unprocessed source, nor the picture of another edit (a slow render keeps
    // the picture before it on the canvas a while).
    std::optional<QImage> restingEdit(ScreenWatch& canvas) {
        const Edit edit = model->edit();
        const QImage source(QString::fromStdString(files[model->current()].string()));
        QImage judged;
        bool accepted = false;
        return canvas.waitForRest(
            [&](const QImage& p) {
                answerProfilesQuestion();
                if (!showsPicture(p)) return false;
                if (p != judged) {
                    accepted = notUnprocessed(p, edit, source);
                    for (const auto& [other, picture] : references) {
                        accepted = accepted && pictureDifference(p, picture) > kSameEdit;
                    }
                }
                judged = p;
                return accepted;
            },
            kQuiet, kBound);
    }

    // The model's edit of the current image as a fresh render: this image's canvas after a switch
    // to the other image and back (both switches given to the model and listed).
    std::optional<QImage> freshRender(ScreenWatch& canvas) {
        for (int i = 0; i < 2; ++i) {
            given.push_back({Act::Switch, 0, false});
            canvas.clear();
            perform(given.back(), canvas);
            model->apply(given.back());
            if (!expectModelsPicture(canvas, true, true, "switch for a fresh render")) return std::nullopt;
        }
        return references.at(currentKey());
    }

    // Which known picture a frame lies nearest to, for a failure's message.
    std::string nearestPicture(const QImage& frame) const {
        std::ostringstream text;
        double nearest = 1000.0;
        for (const auto& [key, picture] : references) {
            const double off = pictureDifference(frame, picture);
            if (off >= nearest) continue;
            nearest = off;
            text.str("");
            text << "nearest known: image " << std::get<0>(key) << ", look " << std::get<1>(key) << ", exposure "
                 << std::get<2>(key) << (std::get<3>(key) ? ", cropped" : ", uncropped") << " at " << off << " levels";
        }
        return nearest < 1000.0 ? text.str() : "no known picture";
    }

    // Which frame of those shown before the right one the stray frame is nearest: the same as one
    // of them is a picture shown again, none alike is a picture drawn anew.
    static std::string nearestEarlierFrame(const std::vector<Frame>& frames, std::size_t first, std::size_t stray) {
        std::ostringstream text;
        double nearest = 1000.0;
        std::size_t at = 0;
        for (std::size_t i = 0; i < first; ++i) {
            if (const double off = pictureDifference(frames[stray].picture, frames[i].picture); off < nearest) {
                nearest = off;
                at = i;
            }
        }
        if (nearest >= 1000.0) return "no frame came before the right one";
        text << "nearest frame before the right one: frame " << at << " at " << nearest << " levels";
        return text.str();
    }

    // After a bunch: the canvas reaches the picture of the model's edit within the bound, and when
    // `strict` (the edit is none the bunch passed through before) nothing else follows it. With
    // `fresh` the bunch ended with a fresh render, which serves as the edit's picture when there is
    // none yet.
    bool expectModelsPicture(ScreenWatch& canvas, bool fresh, bool strict, const std::string& step) {
        SCOPED_TRACE(step);
        const Key key = currentKey();
        const auto shot = [&](const std::string& what) {
            this->shot("seed" + std::to_string(seed) + "-" + std::to_string(given.size()) + "-" + what);
        };
        std::vector<Frame> frames;
        std::optional<QImage> right;
        if (const auto known = references.find(key); known != references.end()) {
            right = known->second;
            double nearest = 1000.0;
            if (!canvas.watchUntil(
                    [&](const QImage& p) {
                        nearest = std::min(nearest, pictureDifference(p, *right));
                        return pictureDifference(p, *right) <= kSameEdit;
                    },
                    kBound)) {
                shot("never");
                ADD_FAILURE() << "the canvas did not show " << describe(model->edit()) << " within the bound; the nearest "
                              << "frame lay " << nearest << " levels off its picture\n" << context();
                return false;
            }
            canvas.watchFor(kAfterRight);
            frames = canvas.frames();
        } else {
            const std::optional<QImage> rested = restingEdit(canvas);
            if (!rested) {
                shot("no-rest");
                const QImage shown = canvas.now();
                const QImage source(QString::fromStdString(files[model->current()].string()));
                ADD_FAILURE() << "the canvas came to no rest on a new picture for " << describe(model->edit())
                              << " on image " << model->current() << " within the bound (it kept the picture of "
                              << "another edit, or the unprocessed source); it shows a picture "
                              << differenceFromUnprocessed(shown, source, model->edit().crop)
                              << " levels off the unprocessed source, " << nearestPicture(shown) << "\n" << context();
                return false;
            }
            frames = canvas.frames();
            if (fresh) {
                right = rested;
            } else {
                right = freshRender(canvas);
                if (!right) return false;
            }
            for (const auto& [other, picture] : references) {
                if (std::get<0>(other) != std::get<0>(key) || other == key) continue;
                if (pictureDifference(picture, *right) < kOtherEdit) {
                    shot("alike");
                    ADD_FAILURE() << "the fresh render of " << describe(model->edit()) << " on image " << std::get<0>(key)
                                  << " looks like that of look " << std::get<1>(other) << ", exposure " << std::get<2>(other)
                                  << (std::get<3>(other) ? ", cropped" : ", uncropped") << " ("
                                  << pictureDifference(picture, *right) << " levels)\n" << context();
                    return false;
                }
            }
            references.emplace(key, *right);
        }
        canvas.clear();
        // The frames from the first that shows the edit: all of it when strict, else the last.
        std::size_t first = frames.size();
        for (std::size_t i = 0; i < frames.size() && first == frames.size(); ++i) {
            if (pictureDifference(frames[i].picture, *right) <= kSameEdit) first = i;
        }
        if (first == frames.size() || pictureDifference(frames.back().picture, *right) > kSameEdit) {
            shot("wrong");
            frames.back().picture.save(QString::fromStdString(
                (lumivant::test::outputDir("program-rows") / ("seed" + std::to_string(seed) + "-shown.png")).string()));
            right->save(QString::fromStdString(
                (lumivant::test::outputDir("program-rows") / ("seed" + std::to_string(seed) + "-fresh.png")).string()));
            ADD_FAILURE() << "the canvas rested on a picture " << pictureDifference(frames.back().picture, *right)
                          << " levels off a fresh render of " << describe(model->edit()) << " on image "
                          << model->current() << "\n" << context();
            return false;
        }
        if (strict) {
            for (std::size_t i = first; i < frames.size(); ++i) {
                const double off = pictureDifference(frames[i].picture, *right);
                if (off > kSameEdit) {
                    shot("after-right");
                    for (std::size_t k = 0; k < frames.size(); ++k) {
                        frames[k].picture.save(QString::fromStdString(
                            (lumivant::test::outputDir("program-rows") /
                             ("seed" + std::to_string(seed) + "-frame-" + std::to_string(k) + ".png"))
                                .string()));
                    }
                    ADD_FAILURE() << "a picture " << off << " levels off " << describe(model->edit())
                                  << " followed its right picture (frame " << i << " of " << frames.size() << ", "
                                  << std::chrono::duration_cast<std::chrono::milliseconds>(frames[i].at - frames[first].at).count()
                                  << " ms after it; " << nearestPicture(frames[i].picture) << "; "
                                  << nearestEarlierFrame(frames, first, i) << ")\n" << context();
                    return false;
                }
            }
        }
        return true;
    }

    // Shows the left panel's list the next click needs, through its tab, and waits until its title
    // says so and its cells stand still. The titles are learnt as they come: the presets' at the
    // start, the snapshots' as the first title that is not the presets' (an image's first snapshot
    // may already have brought their list up).
    void showPanel(bool snapshots) {
        std::optional<QImage>& wanted = snapshots ? snapshotsTitle : presetsTitle;
        const auto showsWanted = [&] {
            const QImage title = at(screen::kLeftPanelTitle);
            return wanted ? blockDifference(title, *wanted, 4) < 4 : blockDifference(title, *presetsTitle, 4) > 4;
        };
        if (!showsWanted()) {
            x().click(snapshots ? screen::kSnapshotsTab : screen::kPresetsTab);
            ASSERT_TRUE(waitUntil(showsWanted, kPictureDeadline)) << "the left panel did not switch";
            waitUntilTheListStandsStill();
        }
        if (!wanted) wanted = at(screen::kLeftPanelTitle);
    }

    void waitUntilTheListStandsStill() {
        QImage last = at(screen::kLeftPanel);
        waitUntil(
            [&] {
                const QImage now = at(screen::kLeftPanel);
                return blockDifference(std::exchange(last, now), now) < 1.0;
            },
            kPictureDeadline, 400ms);
    }

    // The list scrolls a clicked cell that lies partly below its edge into view; the wheel takes it
    // back to its top, where the cells the row clicks lie.
    void scrollPresetsToTheTop() {
        for (int notch = 0; notch < 6; ++notch) x().click(screen::presetCell(0), 4);
        waitUntilTheListStandsStill();
    }

    // The slider's number field keeps the keyboard after a press (a key would go to it): a click
    // beside the canvas takes it back, as a user's would, once the slider shows the press (given in
    // one piece with the press, the click left the field the keyboard).
    void takeKeyboardFromTheSlider(const QImage& sliderBefore) {
        waitUntil([&] { return at(screen::kExposureRow) != sliderBefore; }, kPictureDeadline);
        x().click(screen::kHistogramTitle);
    }

    void clickExposure(int position) {
        x().click(screen::kExposureHandle + QPoint(kExposureOffsets[position - 1], 0));
    }

    // Gives the action's input; the keys of a bunch go in one burst with the end of its first action.
    void perform(const Action& action, ScreenWatch& canvas, const std::vector<Action>& keys = {}) {
        const auto typeKeys = [&](bool withAction = false) {
            std::vector<Action> typed;
            if (withAction) typed.push_back(action);
            typed.insert(typed.end(), keys.begin(), keys.end());
            for (const Action& key : typed) {
                switch (key.act) {
                case Act::Undo: x().typeKey(XK_z, kCtrl); break;
                case Act::Redo: x().typeKey(XK_z, kCtrl | kShift); break;
                case Act::SaveSnapshot: x().typeKey(XK_s, kCtrl); break;
                case Act::Copy: x().typeKey(XK_c, kCtrl | kShift); break;
                default: ADD_FAILURE() << "not a key: " << describe(key);
                }
            }
        };
        switch (action.act) {
        case Act::Look:
            showPanel(false);
            scrollPresetsToTheTop();
            x().startBurst();
            x().click(screen::presetCell(kLookCells[action.arg - 1]));
            break;
        case Act::Restore: {
            showPanel(true);
            // The list shows the image's snapshots (newest first) before one is clicked.
            const QRect cell(screen::snapshotCell(action.arg) - QPoint(50, 50), QSize(100, 100));
            if (!waitUntil([&] { return distinctColours(at(cell)) > 20; }, kPictureDeadline)) {
                shot("seed" + std::to_string(seed) + "-no-snapshot");
                ADD_FAILURE() << "the snapshots list shows no snapshot " << action.arg << " where the model holds "
                              << model->snapshots() << "\n" << context();
            }
            x().startBurst();
            x().click(screen::snapshotCell(action.arg));
            break;
        }
        case Act::SliderMove: {
            const QImage slider = at(screen::kExposureRow);
            clickExposure(action.arg);
            takeKeyboardFromTheSlider(slider);
            x().startBurst();
            break;
        }
        case Act::SliderDrag: {
            const QImage slider = at(screen::kExposureRow);
            // Pressed at the value it ends on (the press is the change an undo returns to), moved
            // away and back as a hand does. The press's picture looks like the end's: the hand rests
            // until the canvas shows it and then the first value moved to, so what comes after the
            // release can only be the pictures of the values moved through and the end's.
            const QPoint end = screen::kExposureHandle + QPoint(kExposureOffsets[action.arg - 1], 0);
            const auto restUntilTheCanvasLeaves = [&](const QImage& shown) {
                waitUntil([&] { return pictureDifference(canvas.now(), shown) > kSameEdit; }, kPictureDeadline);
            };
            const QImage before = canvas.now();
            x().movePointer(end);
            x().pressButton();
            x().sync();
            restUntilTheCanvasLeaves(before);
            const QImage pressed = canvas.now();
            x().movePointer(end + QPoint(12, 0));
            x().sync();
            restUntilTheCanvasLeaves(pressed);
            for (const int dx : {30, 18, -9, -20, -6, 0}) {
                x().movePointer(end + QPoint(dx, 0));
                x().sync();
                std::this_thread::sleep_for(25ms);
            }
            x().releaseButton();
            takeKeyboardFromTheSlider(slider);
            x().startBurst();
            break;
        }
        case Act::Crop:
            cropTopLeft(canvas, [&] { typeKeys(); });
            return;
        case Act::Paste:
            x().startBurst();
            x().typeKey(XK_v, kCtrl | kShift);
            break;
        case Act::Switch:
            x().click(screen::filmstripCell(1 - model->current()));
            return;
        case Act::Reopen:
            x().typeKey(XK_Return);
            ASSERT_TRUE(waitUntil([&] { return !editorShown(); }, kPictureDeadline)) << "the editor did not close";
            openAll();
            return;
        default: // a key that begins a bunch: it and the keys after it
            x().startBurst();
            typeKeys(true);
            x().endBurst();
            return;
        }
        typeKeys();
        x().endBurst();
    }

    void runSeed(std::uint32_t s) {
        seed = s;
        given.clear();
        model = std::make_unique<EditModel>(2, kLooks, kExposures);
        const std::vector<Action> actions = randomActions(seed, randomActionCount(), 2, kLooks, kExposures);
        std::cout << "seed " << seed << ": " << describe(actions) << std::endl;
        user.root = root / ("user-" + std::to_string(seed));
        launch(false);
        if (HasFatalFailure()) return;
        ScreenWatch canvas(x(), screen::kCanvas);
        canvas.mask(screen::kNotification);
        openAll();
        if (HasFatalFailure()) return;
        if (!presetsTitle) presetsTitle = at(screen::kLeftPanelTitle); // the editor opens on the presets
        if (!expectModelsPicture(canvas, true, true, "opened")) return;
        for (std::size_t i = 0; i < actions.size();) {
            // The bunch: this action and the keys given right after it.
            std::size_t end = i + 1;
            while (end < actions.size() && actions[end].bunched) ++end;
            const std::vector<Action> keys(actions.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                           actions.begin() + static_cast<std::ptrdiff_t>(end));
            // Strict unless the edit the bunch ends on is one it passed through or began from.
            std::set<Key> passed{currentKey()};
            canvas.clear();
            perform(actions[i], canvas, keys);
            if (HasFatalFailure()) return;
            for (std::size_t k = i; k < end; ++k) {
                given.push_back(actions[k]);
                model->apply(actions[k]);
                if (k + 1 < end) passed.insert(currentKey());
            }
            const bool fresh = actions[i].act == Act::Switch || actions[i].act == Act::Reopen;
            const bool known = references.count(currentKey()) > 0;
            const auto since = std::chrono::steady_clock::now();
            if (!expectModelsPicture(canvas, fresh, passed.count(currentKey()) == 0, describe(actions[i]))) return;
            std::cout << "  " << describe(std::vector<Action>(actions.begin() + static_cast<std::ptrdiff_t>(i),
                                                              actions.begin() + static_cast<std::ptrdiff_t>(end)))
                      << " -> image " << model->current() << ", " << describe(model->edit())
                      << (known ? "" : " (new picture)") << ", checked in "
                      << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count()
                      << " ms" << std::endl;
            i = end;
        }
        // Return closes the editor with the edits, asking nothing; the next seed starts afresh.
        x().typeKey(XK_Return);
        EXPECT_TRUE(waitUntil([&] { return !editorShown(); }, kPictureDeadline)) << "the editor did not close";
        const std::optional<int> code = run->close(60s);
        EXPECT_EQ(code, std::optional<int>(0)) << run->fate(lumivant::test::outputDir("program-rows")) << "\n"
                                               << run->outputText();
        run.reset();
    }

    std::uint32_t seed = 0;
    fs::path files[2];
    std::unique_ptr<EditModel> model;
    std::vector<Action> given;
    std::map<Key, QImage> references; // kept across seeds: the same images, the same layout
    std::optional<QImage> presetsTitle, snapshotsTitle;

    void runSeeds(const std::vector<std::uint32_t>& seeds) {
        files[0] = photos / "a-hills.jpg";
        files[1] = photos / "b-house.jpg";
        ASSERT_TRUE(writePhotoJpeg(files[0], 1500, 1000, 71));
        ASSERT_TRUE(writePhotoJpeg(files[1], 1500, 1000, 72));
        for (const std::uint32_t each : randomSeeds(seeds)) {
            runSeed(each);
            if (HasFailure()) break;
        }
    }
};

// Each seed from a fresh home, the two images opened together. Seed 8 copies, pastes and undoes
// keys given alone and after switches of images.
TEST_F(RandomActionRows, RandomActionSequencesEndOnTheModelsEdit) { runSeeds({7, 8}); }

} // namespace
