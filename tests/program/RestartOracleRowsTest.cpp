// Seeded random sequences of anything a user can do in the editor, judged by the program itself
// started again. The keys come from the program's command tables (TableKeys.h: a new command with a
// key joins on its own); the rest is what the window offers: looks clicked, snapshots taken and
// restored with the snapshot list's own controls, the filmstrip clicked (also right after a change,
// while it renders), the tools panel scrolled by the wheel and clicked or dragged anywhere (so every
// tool's sliders and switches come up, but the crop tool's perspective ones, which nothing stores)
// and its sliders, as the screen shows them, dragged, the toolbar's buttons as the window shows
// them, the crop tool entered, dragged and left every way, the editor left for the browser, its
// full-screen preview looked at, and the editor opened again.
// Keys may follow an action in one piece, as a busy machine delivers them.
//
// No model says what the canvas should show. After every bunch the canvas must come to rest on a
// picture, and on the same picture again after a switch to the other image and back (a fresh
// render of the image's edit) with the tools panel as it was, and the full-screen preview of the
// image must show that picture too; after the sequence the canvas and the tools panel must equal a
// fresh render of the stored edit twice over: after a trip to the browser and back, and in the
// program started again on the same data folder (nothing older may follow there). A failing
// sequence is shrunk by replaying parts of it (Shrinking.h); the seed and the smallest failing list
// found are printed.
//
// LUMIVANT_RESTART_SEEDS ("7", "3,8,21" or "1-40") runs other seeds in the on-demand row,
// LUMIVANT_RESTART_ACTIONS other lengths, LUMIVANT_SHRINK_REPLAYS and LUMIVANT_SHRINK_MINUTES more or
// fewer replays (within the row's bound by default);
// LUMIVANT_RESTART_SHOTS keeps a screenshot after every bunch in the test output;
// LUMIVANT_RESTART_LIST_ONLY prints the seeds' lists without running them; LUMIVANT_RESTART_PICK
// ("0,1,5,6", as a failure prints it) replays only those actions of a seed's list.
#include "ProgramRows.h"
#include "Shrinking.h"
#include "TableKeys.h"

#include <QPainter>

#include <array>
#include <cctype>
#include <cstdlib>
#include <map>
#include <random>
#include <sstream>

namespace lumivant::program::restart_oracle {
namespace {

using namespace lumivant::program::rows;

enum class Kind {
    Key, Look, Snapshot, Restore, Filmstrip, ToolScroll, ToolClick, ToolDrag, SliderDrag, CropButton, CropDrag, Toolbar,
    BrowserPreview
};

struct UserAction {
    Kind kind = Kind::Key;
    // The key's index, the cell, the point clicked, the slider, the way dragged or scrolled, the button.
    int a = 0, b = 0, c = 0;
    bool bunched = false; // given in one piece with the action before it
    bool operator==(const UserAction&) const = default;
};

// The tools panel: its sliders and switches lie between the columns of kToolControls; the title of
// its first tool tells whether it is shown and scrolled to its top. The wheel scrolls it; the
// toolbar's switch of it is lit while it is shown.
const QRect kToolsPanel{996, 137, 248, 610};
const QRect kToolControls{1019, 137, 200, 610};
const QRect kFirstToolTitle{1022, 146, 60, 22};
constexpr QPoint kToolsPanelSwitch{455, 101};
// The word "Perspective" of the crop tool's first perspective slider, where the panel shows it at a
// start. Its sliders change a crop the program keeps for the session only (nothing stores it), so
// an image opened again rightly lies off the canvas: they are left alone.
const QRect kPerspectiveLabel{1019, 310, 68, 14};
// A slider row's label to its handle and value field, from the label's top.
constexpr int kRowAboveLabel = 6, kRowBelowLabel = 30;
// The other panels' toolbar buttons: the left panel's and the histogram's are lit while shown; the
// filmstrip's (the panel below the canvas) is never lit.
constexpr QPoint kLeftPanelSwitch{367, 101};
constexpr QPoint kHistogramSwitch{651, 101};
constexpr QPoint kFilmstripSwitch{411, 101};
constexpr int kWheelUp = 4, kWheelDown = 5;
// The wheel turned left of the controls: a box under the pointer would take the keyboard, and be
// drawn so, which no restart keeps.
const QRect kWheelColumn{1000, 137, 17, 610};
// The toolbar's buttons and tabs: their icons and texts between these rows, on the window's width.
const QRect kToolbarBand{50, 82, 1180, 39};
// The toolbar's switches of what the canvas shows that live only as long as the program: the film
// preview and the fit to the window lit, the clipping marks not lit, as at a start.
struct ViewSwitch {
    QPoint button;
    bool litAtStart;
};
// The fit to the window: a document opened again is fitted whatever zoom the toolbar shows.
constexpr QPoint kFitSwitch{608, 101};
constexpr ViewSwitch kViewSwitches[] = {{{563, 101}, true}, {kFitSwitch, true}, {{695, 101}, false}};
constexpr int kLookCells = 6;
// A canvas at rest: unchanged this long (the source drawn before the film's picture of a new
// renderer changes sooner on a loaded machine).
constexpr auto kQuietCanvas = kRest;
constexpr auto kBound = 45s;
constexpr auto kWindowQuiet = 2500ms; // longer than a loaded machine's lag behind the keys
constexpr double kSameEdit = 3.0;
// The same edit drawn at two sizes (the full-screen preview and the canvas), both drawn down to
// kComparedWidth: the same frame within a pixel's rounding, the same colours within a few levels.
constexpr int kComparedWidth = 160;
constexpr double kSameAspect = 0.02;
constexpr double kSameEditScaled = 4.0;
// The tools panel's bright pixels, by 4 × 4 blocks: a handle moved or a digit changed turns many
// of a block's pixels, the same panel drawn again none.
constexpr double kSamePanel = 40.0;

const std::vector<TableKey>& tableKeys() {
    static const std::vector<TableKey> keys = editorTableKeys();
    return keys;
}

std::string keyName(std::uint32_t keysym) {
    static const std::map<std::uint32_t, std::string> named{
        {XK_space, "Space"}, {XK_Return, "Return"}, {XK_Escape, "Escape"}, {XK_BackSpace, "Backspace"},
        {XK_Up, "Up"},       {XK_Down, "Down"},     {XK_Left, "Left"},     {XK_Right, "Right"}};
    if (const auto found = named.find(keysym); found != named.end()) return found->second;
    if (keysym > 0x20 && keysym < 0x7f) return std::string(1, static_cast<char>(std::toupper(static_cast<int>(keysym))));
    std::ostringstream text;
    text << "keysym 0x" << std::hex << keysym;
    return text.str();
}

std::string describe(const UserAction& action) {
    std::ostringstream text;
    if (action.bunched) text << "+";
    switch (action.kind) {
    case Kind::Key: {
        const TableKey& key = tableKeys()[static_cast<std::size_t>(action.a)];
        text << "key " << ((key.modifiers & kCtrl) ? "Ctrl+" : "") << ((key.modifiers & kShift) ? "Shift+" : "")
             << ((key.modifiers & kAlt) ? "Alt+" : "") << keyName(key.keysym) << " (" << key.commands << ")";
        break;
    }
    case Kind::Look: text << "look cell " << action.a; break;
    case Kind::Snapshot: text << "snapshot taken"; break;
    case Kind::Restore: text << "snapshot cell " << action.a; break;
    case Kind::Filmstrip: text << "filmstrip cell " << action.a; break;
    case Kind::ToolScroll: text << "tools panel scrolled " << action.c << " wheel steps at " << action.a << "," << action.b; break;
    case Kind::ToolClick: text << "tools panel click at " << action.a << "," << action.b; break;
    case Kind::ToolDrag: text << "tools panel drag from " << action.a << "," << action.b << " by " << action.c; break;
    case Kind::SliderDrag:
        text << "slider " << action.b << " shown dragged from " << action.a << " by " << action.c;
        break;
    case Kind::CropButton: text << "crop button"; break;
    case Kind::CropDrag: text << "crop handle dragged " << action.a << "%"; break;
    case Kind::Toolbar: text << "toolbar button nearest " << action.a << "," << kToolbarBand.center().y(); break;
    case Kind::BrowserPreview: text << "browser, full-screen preview, back"; break;
    }
    return text.str();
}

std::string describe(const std::vector<UserAction>& actions) {
    std::string text;
    for (std::size_t i = 0; i < actions.size(); ++i) text += (i ? "; " : "") + describe(actions[i]);
    return text;
}

// The keys of the editor's edit group (undo, redo, reset, the last edits) come up as often as all
// the others together, as in a user's hands; those of its clipboard group as often as half of them.
std::vector<int> weightedKeys() {
    std::vector<int> keys, edit, clip;
    for (int i = 0; i < static_cast<int>(tableKeys().size()); ++i) {
        const std::string& commands = tableKeys()[static_cast<std::size_t>(i)].commands;
        keys.push_back(i);
        if (commands.find("ck.editor.edit.") != std::string::npos) edit.push_back(i);
        if (commands.find("ck.editor.clip.") != std::string::npos) clip.push_back(i);
    }
    const std::size_t others = keys.size();
    for (std::size_t n = 0; !edit.empty() && n < others; ++n) keys.push_back(edit[n % edit.size()]);
    for (std::size_t n = 0; !clip.empty() && n < others / 2; ++n) keys.push_back(clip[n % clip.size()]);
    return keys;
}

// `count` actions drawn from the seed; a click or drag on the tools panel may follow a scroll of it,
// a slider shown may be dragged after any action, and a snapshot may be taken or restored after any
// action, each drawn from a stream of its own (so that a seed's other actions stay what they were
// before the panel was scrolled, its sliders sought and the snapshot list's controls were used).
std::vector<UserAction> randomUserActions(std::uint32_t seed, int count) {
    std::mt19937 random(seed);
    std::mt19937 scrolls(seed ^ 0x5c011u);
    std::mt19937 snapshots(seed ^ 0x5a995u);
    std::mt19937 sliders(seed ^ 0x511d3u);
    const auto below = [&](int n) { return static_cast<int>(random() % static_cast<std::uint32_t>(n)); };
    const auto scrollBelow = [&](int n) { return static_cast<int>(scrolls() % static_cast<std::uint32_t>(n)); };
    const std::vector<int> keys = weightedKeys();
    std::vector<UserAction> actions;
    for (int drawn = 0; drawn < count; ++drawn) {
        UserAction action;
        const int roll = below(100);
        if (roll < 42) {
            action = {Kind::Key, keys[static_cast<std::size_t>(below(static_cast<int>(keys.size())))]};
        } else if (roll < 52) {
            action = {Kind::Look, below(kLookCells)};
        } else if (roll < 56) {
            action = {Kind::Restore, below(2)};
        } else if (roll < 62) {
            action = {Kind::Filmstrip, below(2)};
        } else if (roll < 72) {
            action = {Kind::ToolClick, kToolControls.left() + below(kToolControls.width()),
                      kToolControls.top() + below(kToolControls.height())};
        } else if (roll < 80) {
            action = {Kind::ToolDrag, kToolControls.left() + below(kToolControls.width()),
                      kToolControls.top() + below(kToolControls.height()), below(121) - 60};
        } else if (roll < 85) {
            action = {Kind::CropButton};
        } else if (roll < 90) {
            action = {Kind::CropDrag, 10 + below(30)};
        } else if (roll < 97) {
            // The button nearest a point of the toolbar's row.
            action = {Kind::Toolbar, kToolbarBand.left() + 20 + below(kToolbarBand.width() - 20)};
        } else {
            action = {Kind::BrowserPreview};
        }
        // Keys and filmstrip clicks may come in one piece with the action before them.
        action.bunched = !actions.empty() && (action.kind == Kind::Key || action.kind == Kind::Filmstrip) && below(3) == 0;
        if ((action.kind == Kind::ToolClick || action.kind == Kind::ToolDrag) && scrollBelow(2) == 0) {
            // Down more often than up: the tools below the fold come into view.
            const int steps = 1 + scrollBelow(8);
            actions.push_back({Kind::ToolScroll, kWheelColumn.left() + scrollBelow(kWheelColumn.width()),
                               kToolsPanel.top() + 10 + scrollBelow(kToolsPanel.height() - 20),
                               scrollBelow(3) == 0 ? -steps : steps});
        }
        actions.push_back(action);
        // A click or drag anywhere on the panel meets a slider's track (a few rows in forty) seldom:
        // after one in five actions a slider the panel shows is dragged, from a point of its track.
        if (sliders() % 5 == 0) {
            actions.push_back({Kind::SliderDrag,
                               kToolControls.left() + static_cast<int>(sliders() % kToolControls.width()),
                               static_cast<int>(sliders() % 16), static_cast<int>(sliders() % 121) - 60});
        }
        // Taken after one in five actions and restored after one in five: a restore then mostly
        // meets a snapshot of another edit than the one shown.
        if (const int roll = static_cast<int>(snapshots() % 10); roll < 2) {
            actions.push_back({Kind::Snapshot});
        } else if (roll < 4) {
            actions.push_back({Kind::Restore, static_cast<int>(snapshots() % 2)});
        }
    }
    return actions;
}

int envNumber(const char* name, int otherwise) {
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::max(0, std::atoi(text)) : otherwise;
}

std::vector<std::uint32_t> seedsFrom(const char* text) {
    std::vector<std::uint32_t> seeds;
    std::stringstream list(text);
    std::string item;
    while (std::getline(list, item, ',')) {
        const std::size_t dash = item.find('-');
        const auto first = static_cast<std::uint32_t>(std::stoul(item.substr(0, dash)));
        const auto last = dash == std::string::npos ? first : static_cast<std::uint32_t>(std::stoul(item.substr(dash + 1)));
        for (std::uint32_t seed = first; seed <= last; ++seed) seeds.push_back(seed);
    }
    return seeds;
}

// The places of `part`'s actions in `list`, of which it is a part in order, as "0,1,5".
std::string placesIn(const std::vector<UserAction>& list, const std::vector<UserAction>& part) {
    std::string places;
    std::size_t at = 0;
    for (const UserAction& action : part) {
        while (at < list.size() && !(list[at] == action)) ++at;
        places += (places.empty() ? "" : ",") + std::to_string(at++);
    }
    return places;
}

// The actions of `list` at the places given as "0,1,5" (the first made one of its own).
std::vector<UserAction> picked(const std::vector<UserAction>& list, const char* places) {
    std::vector<UserAction> part;
    std::stringstream text(places);
    for (std::string item; std::getline(text, item, ',');) part.push_back(list.at(std::stoul(item)));
    if (!part.empty()) part.front().bunched = false;
    return part;
}

// What a replay of a list found: nothing, or what went wrong, in words.
struct Verdict {
    std::string fault;
    std::size_t actionsNeeded = 0; // a fault seen before the end: the actions given until then
    std::size_t actionsPassed = 0; // and those before its bunch, which passed every check
    bool untried = false;          // the program or its editor did not come up: no action was given
    bool failed() const { return !fault.empty(); }
};

// The fatal failures recorded in this test so far. A replay's own are those it added: the test's
// HasFatalFailure stays set once any replay had one, and would fail every replay after it.
int fatalFailures() {
    const ::testing::TestResult* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
    int count = 0;
    for (int i = 0; i < result->total_part_count(); ++i) count += result->GetTestPartResult(i).fatally_failed() ? 1 : 0;
    return count;
}

class RestartOracleRows : public ProgramRows {
protected:
    // Runs the list in a fresh home and judges it; a failure is a fault of the program, in words.
    Verdict replay(const std::vector<UserAction>& actions, const std::string& name) {
        user.root = root / name;
        Verdict verdict;
        try {
            verdict = play(actions, name);
        } catch (const ProgramEnded& ended) {
            verdict.fault = std::string("the program ended: ") + ended.what();
            verdict.actionsNeeded = actions.size();
        }
        if (run) {
            run->close(60s);
            run.reset();
        }
        return verdict;
    }

    void runSeed(std::uint32_t seed) {
        files[0] = photos / "a-hills.jpg";
        files[1] = photos / "b-house.jpg";
        ASSERT_TRUE(writePhotoJpeg(files[0], 1500, 1000, 71));
        ASSERT_TRUE(writePhotoJpeg(files[1], 1500, 1000, 72));
        const std::vector<UserAction> drawn = randomUserActions(seed, envNumber("LUMIVANT_RESTART_ACTIONS", 16));
        const char* pick = std::getenv("LUMIVANT_RESTART_PICK");
        const std::vector<UserAction> actions = pick != nullptr && *pick != '\0' ? picked(drawn, pick) : drawn;
        std::cout << "seed " << seed << ": " << describe(actions) << std::endl;
        if (std::getenv("LUMIVANT_RESTART_LIST_ONLY") != nullptr) return;
        const Verdict verdict = replay(actions, "seed-" + std::to_string(seed));
        if (!verdict.failed()) return;
        std::cout << "seed " << seed << " failed: " << verdict.fault << "\nshrinking..." << std::endl;
        int attempt = 0;
        std::string smallestFault = verdict.fault;
        const auto shrinkEnd = std::chrono::steady_clock::now() + std::chrono::minutes(envNumber("LUMIVANT_SHRINK_MINUTES", 15));
        // The actions after the one the fault showed after are not needed.
        const std::size_t needed = verdict.actionsNeeded == 0 ? actions.size() : verdict.actionsNeeded;
        const std::vector<UserAction> shrunk = shrinkFailing<UserAction>(
            std::vector<UserAction>(actions.begin(), actions.begin() + static_cast<std::ptrdiff_t>(needed)),
            verdict.actionsPassed, [&](const std::vector<UserAction>& part) -> std::optional<FailureShown> {
                // The row's bound is not to end the shrinking: past its time a part counts as passing.
                if (std::chrono::steady_clock::now() > shrinkEnd) return std::nullopt;
                std::vector<UserAction> given = part;
                if (!given.empty()) given.front().bunched = false;
                const Verdict again = replay(given, "seed-" + std::to_string(seed) + "-shrink-" + std::to_string(++attempt));
                std::cout << "  replay " << attempt << " (" << describe(given) << "): "
                          << (again.failed() ? again.fault : "passes") << std::endl;
                // A replay that never came to its actions says nothing about them.
                if (!again.failed() || again.untried) return std::nullopt;
                smallestFault = again.fault;
                if (again.actionsNeeded == 0) return FailureShown{given.size(), 0};
                return FailureShown{again.actionsNeeded, again.actionsPassed};
            },
            envNumber("LUMIVANT_SHRINK_REPLAYS", kShrinkReplays));
        // The first fault last: a log cut to its tail still shows it.
        ADD_FAILURE() << "seed " << seed << ", the sequence: " << describe(actions) << "\nshrunk to " << shrunk.size()
                      << " actions: " << describe(shrunk) << "\nwhich fails with: " << smallestFault
                      << "\nagain: LUMIVANT_RESTART_SEEDS=" << seed
                      << " LUMIVANT_RESTART_PICK=" << placesIn(drawn, shrunk)
                      << "\nseed " << seed << " failed first with: " << verdict.fault;
    }

private:
    Verdict play(const std::vector<UserAction>& actions, const std::string& name) {
        const int fatal = fatalFailures();
        launch(false);
        if (fatalFailures() > fatal) return {"the program did not start", 0, 0, true};
        openAll();
        if (fatalFailures() > fatal) return {"the editor did not open", 0, 0, true};
        ScreenWatch canvas(x(), screen::kCanvas);
        canvas.mask(screen::kNotification);
        firstToolTitle = at(kFirstToolTitle);
        perspectiveLabel = brightParts(at(kPerspectiveLabel));
        // A blank there would be found on every blank row of the panel.
        if (brightShare(perspectiveLabel) < 0.05) {
            return {"the crop tool's perspective slider was not where a start shows it", 0, 0, true};
        }
        for (std::size_t i = 0; i < actions.size();) {
            std::size_t end = i + 1;
            while (end < actions.size() && actions[end].bunched) ++end;
            actionFault.clear();
            perform(actions, i, end, canvas);
            const std::string bunch = describe(std::vector<UserAction>(
                actions.begin() + static_cast<std::ptrdiff_t>(i), actions.begin() + static_cast<std::ptrdiff_t>(end)));
            if (!actionFault.empty()) return {"during " + bunch + " " + actionFault, end, i};
            if (std::string fault = settle(actions[i]); !fault.empty()) return {"after " + bunch + " " + fault, end, i};
            if (std::getenv("LUMIVANT_RESTART_SHOTS") != nullptr) picture(name + "-step-" + std::to_string(i));
            std::optional<QImage> rested = restingPicture(canvas);
            // A dialog the bunch opened shows once the program comes to the key, on a busy machine
            // after the look for windows: closed too, and the canvas comes to rest again.
            if (rested && !otherWindows().empty()) {
                if (std::string fault = settle(actions[i]); !fault.empty()) return {"after " + bunch + " " + fault, end, i};
                rested = restingPicture(canvas);
            }
            // The switch below shows the image opened again, which is fitted to the window: a zoom the
            // bunch left is fitted first, as a user comparing the two would.
            if (rested && !litSwitch(kFitSwitch)) {
                x().click(kFitSwitch);
                rested = restingPicture(canvas);
            }
            if (!rested) {
                picture(name + "-no-picture");
                return {"the canvas came to no rest on a picture after " + bunch, end, i};
            }
            if (std::string fault = freshRenderDiffers(canvas, *rested, name); !fault.empty()) {
                picture(name + "-not-fresh");
                keep(*rested, name + "-rested");
                return {"after " + bunch + " " + fault, end, i};
            }
            i = end;
        }
        return judge(canvas, name);
    }

    // The sequence's last canvas and tools panel, then the same image's after a trip to the browser
    // and back and after a restart: all three alike.
    Verdict judge(ScreenWatch& canvas, const std::string& name) {
        leaveCropMode(canvas);
        panelsAsAtAStart();
        viewAsAtAStart();
        toolsPanelToTop();
        pointerAway();
        const std::optional<QImage> last = restingPicture(canvas);
        if (!last) return {"the canvas came to no rest on a picture at the end"};
        const std::optional<QImage> lastPanel = toolsPanel();
        std::array<QImage, 2> reopened;
        std::array<std::optional<QImage>, 2> reopenedPanel;
        if (std::string fault = roundTrip(canvas, reopened, reopenedPanel); !fault.empty()) {
            picture(name + "-round-trip");
            return {"on the trip to the browser and back " + fault};
        }
        const int current = pictureDifference(*last, reopened[0]) <= pictureDifference(*last, reopened[1]) ? 0 : 1;
        if (const double off = pictureDifference(*last, reopened[current]); off > kSameEdit) {
            picture(name + "-last");
            keep(reopened[current], name + "-reopened");
            keep(*last, name + "-last");
            return {"the canvas after the sequence lay " + std::to_string(off) + " levels off image " +
                    std::to_string(current) + " opened again from the browser"};
        }
        if (const double off = panelDifference(lastPanel, reopenedPanel[current]); off > kSamePanel) {
            keep(*lastPanel, name + "-panel-last");
            keep(*reopenedPanel[current], name + "-panel-reopened");
            return {"the tools panel after the sequence lay " + std::to_string(off) + " levels off image " +
                    std::to_string(current) + "'s opened again from the browser"};
        }
        x().typeKey(XK_Return);
        if (!waitUntil([&] { return !editorShown(); }, kPictureDeadline)) return {"the editor did not close"};
        if (run->close(60s) != std::optional<int>(0)) return {"the program did not end well: " + run->ending()};
        run.reset();
        const int fatal = fatalFailures();
        relaunch();
        if (fatalFailures() > fatal) return {"the program did not start again"};
        pointerAway();
        openAll();
        if (fatalFailures() > fatal) return {"the editor did not open after the restart"};
        for (int image = 0; image < 2; ++image) {
            if (image == 1) showSecondImage();
            if (std::string fault = comesToAndStays(canvas, reopened[image]); !fault.empty()) {
                picture(name + "-restart-" + std::to_string(image));
                return {"after the restart image " + std::to_string(image) + " " + fault};
            }
            // The panel is filled a moment after the canvas may show the picture.
            double off = 0.0;
            std::optional<QImage> panel;
            if (!waitUntil(
                    [&] {
                        panel = toolsPanel();
                        off = panelDifference(panel, reopenedPanel[image]);
                        return off <= kSamePanel;
                    },
                    15s, 200ms)) {
                picture(name + "-restart-panel-" + std::to_string(image));
                keep(*panel, name + "-panel-after-restart");
                keep(*reopenedPanel[image], name + "-panel-before-restart");
                return {"after the restart the tools panel of image " + std::to_string(image) + " lay " +
                        std::to_string(off) + " levels off the one before"};
            }
        }
        return {};
    }

    // To the browser with the edits and back; each image's resting canvas and tools panel. "" when
    // it went so, else what did not come.
    std::string roundTrip(ScreenWatch& canvas, std::array<QImage, 2>& pictures, std::array<std::optional<QImage>, 2>& panels) {
        x().typeKey(XK_Return);
        if (!waitUntil([&] { return !editorShown(); }, kPictureDeadline)) return "Return did not close the editor";
        const int fatal = fatalFailures();
        openAll();
        if (fatalFailures() > fatal) return "the editor did not open again";
        for (int image = 0; image < 2; ++image) {
            if (image == 1) showSecondImage();
            const std::optional<QImage> picture = restingPicture(canvas, kRest);
            if (!picture) return "the canvas of image " + std::to_string(image) + " came to no rest on a picture";
            pictures[image] = *picture;
            toolsPanelToTop();
            pointerAway();
            panels[image] = toolsPanel();
        }
        return "";
    }

    // The full-screen preview, once it rests on a picture, against the canvas of the same image's
    // edit: both drawn down to one size (the preview draws it larger). "" when alike.
    std::string previewDiffers(const QImage& edited) {
        const std::optional<TopWindow> preview = fullScreenPreview();
        if (!preview) return "the full-screen preview closed before its picture was looked at";
        ScreenWatch shown(x(), preview->geometry);
        const std::optional<QImage> rested =
            shown.waitForRest([&](const QImage& p) { return showsPicture(p); }, kQuietCanvas, kBound);
        if (!rested) return "the full-screen preview came to no rest on a picture";
        const QRect previewBounds = pictureBounds(*rested);
        const QRect canvasBounds = pictureBounds(edited);
        const double previewAspect = double(previewBounds.width()) / previewBounds.height();
        const double canvasAspect = double(canvasBounds.width()) / canvasBounds.height();
        if (std::abs(previewAspect / canvasAspect - 1.0) > kSameAspect) {
            keep(*rested, "preview-shown");
            keep(edited, "preview-expected");
            return "the full-screen preview showed a picture of " + std::to_string(previewBounds.width()) + " × " +
                   std::to_string(previewBounds.height()) + ", the canvas one of " + std::to_string(canvasBounds.width()) +
                   " × " + std::to_string(canvasBounds.height());
        }
        const QSize common(kComparedWidth, static_cast<int>(std::lround(kComparedWidth / canvasAspect)));
        QImage a = rested->copy(previewBounds).scaled(common, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QImage b = edited.copy(canvasBounds).scaled(common, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // A notification may cover the canvas there: left out of both.
        const double scale = double(kComparedWidth) / canvasBounds.width();
        const QRectF notification = QRectF(screen::kNotification.translated(-screen::kCanvas.topLeft() - canvasBounds.topLeft()));
        const QRect masked = QRectF(notification.topLeft() * scale, notification.size() * scale).toAlignedRect();
        for (QImage* each : {&a, &b}) {
            *each = each->convertToFormat(QImage::Format_RGB32);
            QPainter(each).fillRect(masked, Qt::black);
        }
        const double off = pictureDifference(a, b, 8);
        if (std::getenv("LUMIVANT_RESTART_SHOTS") != nullptr) {
            std::cout << "  the full-screen preview lay " << off << " levels off the canvas" << std::endl;
            keep(*rested, "preview-shown");
        }
        if (off > kSameEditScaled) {
            keep(*rested, "preview-shown");
            keep(edited, "preview-expected");
            return "the full-screen preview's picture lay " + std::to_string(off) + " levels off the canvas of the image's edit";
        }
        return "";
    }

    // The tools panel, when it is shown, scrolled back to its top by the wheel, as the user does it.
    void toolsPanelToTop() {
        if (!litSwitch(kToolsPanelSwitch)) return;
        const QPoint middle(kWheelColumn.left(), kToolsPanel.center().y());
        for (int step = 0; step < 40; ++step) x().click(middle, kWheelUp);
        QImage last = at(kToolsPanel);
        waitUntil(
            [&] {
                const QImage now = at(kToolsPanel);
                return std::exchange(last, now) == now;
            },
            5s, 200ms);
    }

    // The toolbar's buttons and tabs as the window shows them now, left to right: the middles of the
    // runs of lit pixels (icons, lit or greyed, and texts) over its dark ground, so that a button the
    // toolbar gains is tried without a change here.
    std::vector<QPoint> toolbarButtons() {
        const QImage band = at(kToolbarBand).convertToFormat(QImage::Format_RGB32);
        std::vector<std::pair<int, int>> runs;
        for (int column = 0; column < band.width(); ++column) {
            bool ink = false;
            for (int row = 0; row < band.height() && !ink; ++row) {
                const QRgb pixel = band.pixel(column, row);
                ink = std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)}) >= 60;
            }
            if (!ink) continue;
            // The letters of a text and the strokes of an icon lie closer than the buttons do.
            if (!runs.empty() && column - runs.back().second <= 12) {
                runs.back().second = column;
            } else {
                runs.emplace_back(column, column);
            }
        }
        std::vector<QPoint> buttons;
        for (const auto& [first, last] : runs) {
            buttons.push_back(kToolbarBand.topLeft() + QPoint((first + last) / 2, kToolbarBand.height() / 2));
        }
        return buttons;
    }

    // The tools panel when it is shown (its first tool's title where it was at the start).
    std::optional<QImage> toolsPanel() {
        if (blockDifference(at(kFirstToolTitle), firstToolTitle, 4) > 4) return std::nullopt;
        return at(kToolsPanel);
    }

    // How far two looks of the tools panel lie apart, by blocks of `block` pixels; a panel shown once
    // only differs by nothing (the layout is the user's choice, compared through the canvas).
    static double panelDifference(const std::optional<QImage>& a, const std::optional<QImage>& b, int block = 4) {
        return a && b ? blockDifference(brightParts(*a), brightParts(*b), block) : 0.0;
    }

    // The panel's texts, handles and switches: its bright pixels. A control under the pointer or
    // with the keyboard is drawn on a darker or lighter dark ground, which is no part of the edit.
    static QImage brightParts(const QImage& panel) {
        QImage bright = panel.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < bright.height(); ++y) {
            for (int x = 0; x < bright.width(); ++x) {
                bright.setPixel(x, y, qGray(bright.pixel(x, y)) > 128 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
            }
        }
        return bright;
    }

    static double brightShare(const QImage& bright) {
        int lit = 0;
        for (int y = 0; y < bright.height(); ++y) {
            for (int x = 0; x < bright.width(); ++x) lit += bright.pixel(x, y) == qRgb(255, 255, 255) ? 1 : 0;
        }
        return static_cast<double>(lit) / std::max(1, bright.width() * bright.height());
    }

    static void keep(const QImage& image, const std::string& name) {
        image.save(QString::fromStdString((lumivant::test::outputDir("program-rows") / (name + ".png")).string()));
    }

    // The screen, kept for a person to look at.
    void picture(const std::string& name) {
        x().grab().save(
            QString::fromStdString((lumivant::test::outputDir("program-rows") / (name + "-screen.png")).string()));
    }

    // Down across the tools panel's controls, as a hand passes over them, then off the window: no
    // control is drawn as under the pointer when the panel is compared. Qt misses the leave of a
    // combo box whose list a drag opened and closed; it stays drawn hovered until the pointer has
    // entered it and left it again, so a restart's panel would differ by that hover alone.
    void pointerAway() {
        for (int y = kToolControls.top(); y <= kToolControls.bottom(); y += 8) {
            x().movePointer({kToolControls.center().x(), y});
            x().sync();
            std::this_thread::sleep_for(15ms); // one motion each: the program folds moves that queue up
        }
        x().movePointer(screen::kHistogramTitle);
        x().sync();
        x().movePointer({5, 5});
        x().sync();
    }

    void showSecondImage() { x().typeKey(XK_Right); }

    // Watches until the canvas shows `expected` and nothing else after it; "" when it did.
    std::string comesToAndStays(ScreenWatch& canvas, const QImage& expected) {
        canvas.clear();
        double nearest = 1000.0;
        if (!canvas.watchUntil(
                [&](const QImage& p) {
                    answerProfilesQuestion();
                    nearest = std::min(nearest, pictureDifference(p, expected));
                    return nearest <= kSameEdit;
                },
                kBound)) {
            return "never showed the picture it showed before (nearest " + std::to_string(nearest) + " levels off)";
        }
        const std::size_t right = canvas.frames().size() - 1;
        canvas.watchFor(2500ms);
        for (std::size_t i = right; i < canvas.frames().size(); ++i) {
            if (const double off = pictureDifference(canvas.frames()[i].picture, expected); off > kSameEdit) {
                return "showed a picture " + std::to_string(off) + " levels off after the right one";
            }
        }
        return "";
    }

    // No rest while the program says "Please wait": the device is being prepared for the film, and
    // the canvas shows the unprocessed picture meanwhile (a click may come before the window does).
    std::optional<QImage> restingPicture(ScreenWatch& canvas, std::chrono::milliseconds quiet = kQuietCanvas) {
        const auto preparing = [&] { return anyOtherWindowTitled("Please wait"); };
        waitUntil([&] { return !preparing(); }, kStartDeadline, 200ms);
        return canvas.waitForRest(
            [&](const QImage& p) {
                answerProfilesQuestion();
                return showsPicture(p) && !preparing();
            },
            quiet, kBound);
    }

    // The image the filmstrip shows current (drawn with a white frame), when it is shown. The
    // frame's top and bottom lines both: a picture's white sky alone is no frame.
    std::optional<int> currentImage() {
        const auto whiteLine = [&](QPoint from) {
            const QImage edge = at(QRect(from, QSize(60, 1)));
            int white = 0;
            for (int x = 0; x < edge.width(); ++x) white += qGray(edge.pixel(x, 0)) > 230 ? 1 : 0;
            return white > 50;
        };
        for (int image = 0; image < 2; ++image) {
            const QPoint cell = screen::filmstripCell(image);
            if (whiteLine(cell + QPoint(-30, -38)) && whiteLine(cell + QPoint(-30, 39))) return image;
        }
        return std::nullopt;
    }

    // The picture the canvas rests on and the tools panel as shown, against a fresh render of the
    // same image: the canvas after a switch to the other image and back (a switch gives the image a
    // new renderer) and the panel filled again from the stored edit. A control the user moved whose
    // change the edit did not take shows here, where the switch would otherwise hide it. "" when
    // alike, or when no switch can be made (the filmstrip hidden, the crop editor shown). The panels
    // that differ are kept under the sequence's name.
    std::string freshRenderDiffers(ScreenWatch& canvas, const QImage& rested, const std::string& name) {
        const std::optional<int> current = currentImage();
        if (!current || cropModeShown(canvas)) return "";
        const std::optional<QImage> panel = shownToolsPanel();
        x().click(screen::filmstripCell(1 - *current));
        if (!waitUntil([&] { return pictureDifference(canvas.now(), rested) > kSameEdit; }, 20s, 100ms)) return "";
        x().click(screen::filmstripCell(*current));
        const std::string image = "image " + std::to_string(*current);
        if (const std::string fault = comesToAndStays(canvas, rested); !fault.empty()) {
            return "the canvas of " + image + " switched away and back " + fault;
        }
        std::optional<QImage> panelAfter;
        if (const double off = panelSettlesOn(panel, panelAfter); off > kSamePanel) {
            keep(*panel, name + "-panel-before-switch");
            keep(*panelAfter, name + "-panel-after-switch");
            return "the tools panel of " + image + " switched away and back lay " + std::to_string(off) +
                   " levels off the one shown before";
        }
        return "";
    }

    // The tools panel at whatever scroll it has, when it is shown.
    std::optional<QImage> shownToolsPanel() {
        if (!litSwitch(kToolsPanelSwitch)) return std::nullopt;
        return at(kToolsPanel);
    }

    // How far the panel lies off `expected` once it settles on it, or after the wait: the panel is
    // filled a moment after the canvas may show the picture, and a field's cursor blinks. By larger
    // blocks: a knob left where the pointer let it go lies a pixel off where its value puts it.
    double panelSettlesOn(const std::optional<QImage>& expected, std::optional<QImage>& shown) {
        double off = 0.0;
        waitUntil(
            [&] {
                shown = shownToolsPanel();
                off = panelDifference(shown, expected, 8);
                return off <= kSamePanel;
            },
            15s, 200ms);
        return off;
    }

    // The crop editor draws the picture inside a frame on black: narrower than the canvas.
    bool cropModeShown(ScreenWatch& canvas) {
        const QRect frame = pictureBounds(canvas.now(), qRgb(0, 0, 0), 6);
        return !frame.isEmpty() && frame.width() < screen::kCanvas.width() - 40 &&
               frame.height() < screen::kCanvas.height() - 20;
    }

    // A lit toolbar switch is drawn in the accent blue.
    bool litSwitch(QPoint button) {
        const QImage icon = at(QRect(button - QPoint(14, 14), QSize(28, 28)));
        int blue = 0;
        for (int y = 0; y < icon.height(); ++y) {
            for (int x = 0; x < icon.width(); ++x) {
                const QColor c = icon.pixelColor(x, y);
                blue += c.blue() > 180 && c.red() < 100 ? 1 : 0;
            }
        }
        return blue > 10;
    }

    // The canvas shows the whole picture, filmed, without clipping marks, as at a start.
    bool viewIsAsAtAStart() {
        return std::all_of(std::begin(kViewSwitches), std::end(kViewSwitches),
                           [&](const ViewSwitch& each) { return litSwitch(each.button) == each.litAtStart; });
    }

    // The switches that a start sets back, set as a start sets them, read from the toolbar.
    void viewAsAtAStart() {
        for (const ViewSwitch& each : kViewSwitches) {
            if (litSwitch(each.button) != each.litAtStart) x().click(each.button);
        }
    }

    // The panels around the canvas shown as at a start, so that the canvas has the size it has when
    // the images are opened again (which shows the filmstrip).
    void panelsAsAtAStart() {
        if (!currentImage()) {
            x().click(kFilmstripSwitch);
            waitUntil([&] { return currentImage().has_value(); }, 10s, 200ms);
        }
        for (const QPoint each : {kLeftPanelSwitch, kToolsPanelSwitch, kHistogramSwitch}) {
            if (!litSwitch(each)) x().click(each);
        }
    }

    void leaveCropMode(ScreenWatch& canvas) {
        if (!cropModeShown(canvas)) return;
        x().typeKey(XK_Return);
        waitUntil([&] { return !cropModeShown(canvas); }, kPictureDeadline, 200ms);
    }

    // The dialogs, menus and questions open now, but for those the program shows by itself.
    std::vector<TopWindow> otherWindows() {
        std::vector<TopWindow> open;
        for (const TopWindow& window : run->otherWindows()) {
            if (window.title != "Please wait" && window.title != "Film Profiles Update") open.push_back(window);
        }
        return open;
    }

    // Dialogs, menus and questions a key or click opened are closed as a window manager's close
    // button does (or by Escape); the editor, when the sequence left it, is opened again. "" when
    // so, else the window that stayed open.
    std::string settle(const UserAction& first) {
        programComesToRest();
        const bool anyOpen = !otherWindows().empty();
        for (int round = 0; round < 3 && !otherWindows().empty(); ++round) {
            for (const TopWindow& window : otherWindows()) x().requestClose(window.id);
            if (!waitUntil([&] { return otherWindows().empty(); }, 5s, 100ms)) x().typeKey(XK_Escape);
        }
        std::vector<TopWindow> open;
        if (!waitUntil([&] { return (open = otherWindows()).empty(); }, 5s, 100ms)) {
            return "the window \"" + open.front().title + "\" stayed open after its close button and Escape";
        }
        // The server has no window manager: the keyboard went back to wherever the pointer is (off
        // the window, once it was put away), not to the window the dialog belonged to. A window
        // manager hands it back so.
        if (anyOpen) x().focus(run->mainWindowId());
        answerProfilesQuestion();
        // A number field clicked keeps the keyboard: a click beside the canvas takes it back. A box
        // whose list the click or drag opened stays drawn hovered until the pointer passes it again,
        // which the panel compared after a switch would take for a change.
        if (first.kind == Kind::ToolClick || first.kind == Kind::ToolDrag || first.kind == Kind::SliderDrag) {
            pointerAway();
            x().click(screen::kHistogramTitle);
        }
        if (!editorShown()) {
            waitUntil([&] { return distinctColours(at(screen::cellThumbnail(1))) > 20; }, kPictureDeadline);
            openAll();
        }
        return "";
    }

    // On a loaded machine a key that closes the editor or opens a dialog shows only once the program
    // comes to it: the toolbar and the canvas are let come to rest before they are looked at, as a
    // user waits for the window to settle. Nothing there blinks; a panel still filling ends it at
    // its bound.
    void programComesToRest() {
        ScreenWatch window(x(), kToolbarBand.united(screen::kCanvas));
        window.mask(screen::kNotification);
        window.waitForRest([](const QImage&) { return true; }, kWindowQuiet, kBound);
    }

    void typeKey(const UserAction& action) {
        const TableKey& key = tableKeys()[static_cast<std::size_t>(action.a)];
        x().typeKey(key.keysym, key.modifiers);
    }

    // The action's input, the bunch's following keys and clicks in one burst with its last input.
    void perform(const std::vector<UserAction>& actions, std::size_t first, std::size_t end, ScreenWatch& canvas) {
        const UserAction& action = actions[first];
        switch (action.kind) {
        case Kind::Key:
            x().startBurst();
            typeKey(action);
            break;
        case Kind::Look:
            x().click(screen::kPresetsTab);
            waitUntilTheListStandsStill();
            x().startBurst();
            x().click(screen::presetCell(action.a));
            break;
        case Kind::Snapshot:
            x().click(screen::kSnapshotsTab);
            waitUntilTheListStandsStill();
            x().startBurst();
            x().click(screen::kAddSnapshotButton);
            break;
        case Kind::Restore: {
            x().click(screen::kSnapshotsTab);
            waitUntilTheListStandsStill();
            const QRect cell(screen::snapshotCell(action.a) - QPoint(50, 50), QSize(100, 100));
            x().startBurst();
            // No snapshot there: nothing to click.
            if (distinctColours(at(cell)) > 20) x().click(screen::snapshotCell(action.a));
            break;
        }
        case Kind::Filmstrip:
            x().startBurst();
            x().click(screen::filmstripCell(action.a));
            break;
        case Kind::ToolScroll:
            // Each wheel step on its own: steps given in one piece are lost.
            for (int step = 0; step < std::abs(action.c); ++step) {
                x().click({action.a, action.b}, action.c < 0 ? kWheelUp : kWheelDown);
            }
            x().startBurst();
            break;
        case Kind::ToolClick:
            x().startBurst();
            if (!onPerspectiveSlider(action.b)) x().click({action.a, action.b});
            break;
        case Kind::Toolbar: {
            const std::vector<QPoint> buttons = toolbarButtons();
            if (buttons.empty()) actionFault = "the toolbar showed no buttons";
            const auto nearest = std::min_element(buttons.begin(), buttons.end(), [&](QPoint p, QPoint q) {
                return std::abs(p.x() - action.a) < std::abs(q.x() - action.a);
            });
            x().startBurst();
            if (nearest != buttons.end()) x().click(*nearest);
            break;
        }
        case Kind::ToolDrag:
            if (onPerspectiveSlider(action.b)) {
                x().startBurst();
            } else {
                dragSideways({action.a, action.b}, action.c);
            }
            break;
        case Kind::SliderDrag: {
            // The panel may show none (hidden, or scrolled to a tool without sliders): nothing to drag.
            // The drag's moves reach the program as a hand makes them; only its release joins the burst.
            const std::vector<int> tracks = sliderTracks();
            const int track = tracks.empty() ? 0 : tracks[static_cast<std::size_t>(action.b) % tracks.size()];
            if (tracks.empty() || onPerspectiveSlider(track)) {
                x().startBurst();
            } else {
                dragSideways({action.a, track}, action.c);
            }
            break;
        }
        case Kind::CropButton:
            x().startBurst();
            x().click(screen::kCropButton);
            break;
        case Kind::CropDrag: {
            // Only in the crop editor: its frame's top-left handle dragged inwards.
            const QRect frame = pictureBounds(canvas.now(), qRgb(0, 0, 0), 6);
            if (cropModeShown(canvas)) {
                const QPoint handle = screen::kCanvas.topLeft() + frame.topLeft() + QPoint(4, 4);
                const QPoint to = handle + QPoint(frame.width(), frame.height()) * action.a / 100;
                x().movePointer(handle);
                x().pressButton();
                for (int step = 1; step <= 8; ++step) {
                    x().movePointer(handle + (to - handle) * step / 8);
                    x().sync();
                    std::this_thread::sleep_for(30ms);
                }
            }
            x().startBurst();
            if (cropModeShown(canvas)) x().releaseButton();
            break;
        }
        case Kind::BrowserPreview: {
            // The current image's canvas rests on the fresh render of its edit (the bunch before was
            // judged so); its full-screen preview shows the same edit. Before any bunch was judged
            // (the first action) the device may still be prepared: the canvas is taken at rest, with
            // "Please wait" gone, not as it happens to be.
            const std::optional<int> current = currentImage();
            const std::optional<QImage> rested = restingPicture(canvas);
            const QImage edited = rested.value_or(canvas.now());
            const bool judged = current && rested && !cropModeShown(canvas) && showsPicture(edited) && viewIsAsAtAStart();
            x().typeKey(XK_Return);
            if (!waitUntil([&] { return !editorShown(); }, 20s)) break;
            // The browser comes back with every opened image selected; the preview shows one only.
            const QImage status = at(screen::kStatusLine);
            x().click(screen::cell(current.value_or(0)));
            waitUntil([&] { return at(screen::kStatusLine) != status; }, 20s, 100ms);
            x().typeKey(XK_space);
            // The user types on once the preview is up, and again once it has gone.
            if (!waitUntil([&] { return fullScreenPreview().has_value(); }, 20s, 100ms)) {
                picture("preview-none");
                actionFault = "Space opened no full-screen preview of the one image selected";
                break;
            }
            if (judged) {
                actionFault = previewDiffers(edited);
                if (!actionFault.empty()) {
                    x().typeKey(XK_Escape);
                    break;
                }
            } else {
                std::this_thread::sleep_for(1500ms); // a user looks at it a while
            }
            x().typeKey(XK_Right);
            x().typeKey(XK_space);
            if (!waitUntil([&] { return !fullScreenPreview(); }, 20s, 100ms)) {
                picture("preview-stays");
                actionFault = "Space did not close the full-screen preview";
                break;
            }
            const int fatal = fatalFailures();
            openAll();
            if (fatalFailures() > fatal) actionFault = "the editor did not open again from the browser";
            x().startBurst();
            break;
        }
        }
        for (std::size_t k = first + 1; k < end; ++k) {
            if (actions[k].kind == Kind::Key) typeKey(actions[k]);
            if (actions[k].kind == Kind::Filmstrip) x().click(screen::filmstripCell(actions[k].a));
        }
        x().endBurst();
    }

    // Pressed at `from`, moved sideways by `by` in steps, released in the burst.
    void dragSideways(QPoint from, int by) {
        x().movePointer(from);
        x().pressButton();
        for (int step = 1; step <= 6; ++step) {
            x().movePointer(from + QPoint(by * step / 6, 0));
            x().sync();
            std::this_thread::sleep_for(30ms);
        }
        x().startBurst();
        x().releaseButton();
    }

    // The rows of the sliders' tracks the tools panel shows now, top to bottom, read from the
    // screen: a track is a line a few pixels high across nearly the whole column, on one ground
    // above and below it (a box's fill, a text or the seam between two tools is no such line).
    std::vector<int> sliderTracks() {
        std::vector<int> tracks;
        if (!litSwitch(kToolsPanelSwitch)) return tracks;
        const QImage column = at(kToolControls).convertToFormat(QImage::Format_RGB32);
        constexpr int kAcross = 3; // the rows looked at above and below a track's row
        const auto lineRow = [&](int y) {
            int differing = 0;
            for (int x = 0; x < column.width(); ++x) {
                const QRgb ground = column.pixel(x, y - kAcross);
                differing += ground == column.pixel(x, y + kAcross) && column.pixel(x, y) != ground ? 1 : 0;
            }
            return differing * 4 >= column.width() * 3;
        };
        int first = -1;
        for (int y = kAcross; y <= column.height() - kAcross; ++y) {
            const bool line = y < column.height() - kAcross && lineRow(y);
            if (line && first < 0) first = y;
            if (!line && first >= 0) {
                if (y - first < kAcross) tracks.push_back(kToolControls.top() + (first + y - 1) / 2);
                first = -1;
            }
        }
        return tracks;
    }

    // Whether the row `y` of the tools panel lies on one of the crop tool's perspective sliders: the
    // word "Perspective" as it showed at the start stands at the top of the slider's row.
    bool onPerspectiveSlider(int y) {
        if (!litSwitch(kToolsPanelSwitch)) return false;
        const QRect rows(kPerspectiveLabel.left(), y - kRowBelowLabel, kPerspectiveLabel.width(),
                         kRowBelowLabel + kRowAboveLabel + kPerspectiveLabel.height());
        const QImage column = brightParts(at(rows.intersected(kToolsPanel)));
        const int top = std::max(rows.top(), kToolsPanel.top());
        for (int label = 0; label + kPerspectiveLabel.height() <= column.height(); ++label) {
            const QImage seen = column.copy(0, label, kPerspectiveLabel.width(), kPerspectiveLabel.height());
            if (blockDifference(seen, perspectiveLabel, 2) < 1.0) {
                std::cout << "  the crop tool's perspective slider at " << top + label << " left alone" << std::endl;
                return true;
            }
        }
        return false;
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

    fs::path files[2];
    QImage firstToolTitle;
    QImage perspectiveLabel; // its bright parts
    std::string actionFault; // what went wrong while an action was given, in words
};

// The command tables give the driver keys it can type: none of the editor's is left out.
TEST(RestartOracleKeys, EveryEditorKeyOfTheCommandTablesIsTyped) {
    std::vector<std::string> untyped;
    const std::vector<TableKey> keys = editorTableKeys(&untyped);
    EXPECT_TRUE(untyped.empty()) << "no X key for " << untyped.front();
    std::set<std::string> named;
    for (const TableKey& key : keys) {
        std::stringstream list(key.commands);
        for (std::string name; std::getline(list, name, '/');) named.insert(name.substr(name.find_first_not_of(' ')));
    }
    for (const char* command : {"ck.editor.edit.Undo", "ck.editor.edit.ResetAll", "ck.editor.clip.PasteToCurrentEdits",
                                "ck.editor.DeactivateCrop_Cancel", "ck.global.ShowSettings"}) {
        EXPECT_TRUE(named.count(command) > 0) << command;
    }
}

class RestartOracleSeeds : public RestartOracleRows, public ::testing::WithParamInterface<std::uint32_t> {};

// Each CI seed a row of its own (they run side by side). 192 goes in and out of the crop mode and
// ends on a restore of an older look's snapshot; 216 ends an image's edits on a look; 102 leaves the
// crop mode without a change, which once left the canvas empty; 72 ends on the new-preset dialog,
// closed (the keyboard handed back to the window); 88 drags from the source's profile box, whose
// hover outlives the drag; 7, 26, 72 and 192 move a slider the panel shows within their first six
// actions, so a slider change the edit does not take fails them there.
TEST_P(RestartOracleSeeds, SequenceEndsOnAFreshRenderOfItsStoredEdit) { runSeed(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Ci, RestartOracleSeeds, ::testing::Values(7u, 18u, 26u, 72u, 88u, 102u, 192u, 216u));

// Seeds given from outside (LUMIVANT_RESTART_SEEDS), one after the other.
TEST_F(RestartOracleRows, DISABLED_SeedsGivenFromOutside) {
    const char* text = std::getenv("LUMIVANT_RESTART_SEEDS");
    if (text == nullptr || *text == '\0') GTEST_SKIP() << "LUMIVANT_RESTART_SEEDS names no seed";
    for (const std::uint32_t seed : seedsFrom(text)) {
        runSeed(seed);
        if (HasFailure()) break;
    }
}

} // namespace
} // namespace lumivant::program::restart_oracle
