// Every adjustment tool of the tools panel over the real editing session and its renderer on the
// OpenCL device: the tool's main control moved as a user moves it changes the rendered picture
// where that control's stage acts, and moved back gives the picture it started from again. The
// print tool has a row for each installed paper.
#include "profiles/CoreAssetsManager.h"
#include "ui/ToolHeader.h"
#include "ui/tools/BloomTool.h"
#include "ui/tools/ColorHeadTool.h"
#include "ui/tools/CropTool.h"
#include "ui/tools/ExpandTool.h"
#include "ui/tools/FilmCompressionTool.h"
#include "ui/tools/FilmDamageTool.h"
#include "ui/tools/FilmDeveloperTool.h"
#include "ui/tools/FilmGrainTool.h"
#include "ui/tools/FilmProfileTool.h"
#include "ui/tools/HalationTool.h"
#include "ui/tools/OutputTool.h"
#include "ui/tools/OverscanTool.h"
#include "ui/tools/PrintTool.h"
#include "ui/tools/RawSettingsPanels.h"
#include "ui/tools/RawSettingsTool.h"
#include "ui/tools/SourceTool.h"
#include "ui/tools/VignetteTool.h"
#include "ui/widgets/ComboBox.h"
#include "ui/widgets/NamedComboBox.h"
#include "ui/workspaces/ToolsPanel.h"

#include "AdjustmentToolTestSupport.h"
#include "imaging/BayerDngFixture.h"
#include "session/StartedSessionProcess.h"

#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace lumivant;
using namespace lumivant::test;

namespace {

// Registered during static initialisation, before the tests run; googletest takes ownership of the
// object and calls its set-up before the first test.
const auto* const startedProcess =
    ::testing::AddGlobalTestEnvironment(new StartedSessionProcess("lumivant-adjustment-pictures-test"));

// The fixture: a flat mid grey with a white square (a highlight with hard edges), a light and a
// dark patch. Small, so that each render on the CPU device is quick.
constexpr int kWidth = 192, kHeight = 128;
// Columns 24 to 55 and rows 44 to 75, since the arguments are x, y, width and height.
const QRect kWhite(24, 44, 32, 32);     // the highlight
const QRect kLight(112, 16, 32, 24);    // light grey 190
const QRect kDark(112, 88, 32, 24);     // dark grey 40
const QRect kFlat(72, 52, 24, 24);      // mid grey 110 around the centre
// Starts 104 pixels to the right of the highlight's last column, so a glow that stays local should
// hardly reach it.
const QRect kFar(160, 48, 24, 32);      // mid grey, far from the highlight
// 42 by 42 pixels; with the highlight cut out as a hole, 1764 - 1024 = 740 ring pixels are left to
// measure.
const QRect kAroundWhite = kWhite.adjusted(-5, -5, 5, 5); // the highlight and a 5-pixel ring

// Draws the fixture and saves it under the given name. The callers pass a .png name, which keeps
// the levels exact, and equal channels make OpenCV's blue-first order irrelevant.
std::string writeFixture(const std::filesystem::path& folder, const std::string& name) {
    cv::Mat image(kHeight, kWidth, CV_8UC3, cv::Scalar(110, 110, 110));
    const auto fill = [&](const QRect& r, int level) {
        // The sub-rectangle is a view on the image's own memory, so setting it paints the image
        // itself.
        image(cv::Rect(r.x(), r.y(), r.width(), r.height())).setTo(cv::Scalar(level, level, level));
    };
    fill(kWhite, 255);
    fill(kLight, 190);
    fill(kDark, 40);
    const std::string path = (folder / name).string();
    EXPECT_TRUE(cv::imwrite(path, image));
    return path;
}

// ---- measures over a rendered picture ----

struct Rgb {
    // Channel means on the 0 to 255 scale, kept as doubles so that shifts smaller than a level
    // remain visible.
    double r = 0, g = 0, b = 0;
    // The weights add up to 1, so a neutral grey of level 110 has a luma of 110 and the thresholds
    // in the rows read as levels.
    double luma() const { return 0.2126 * r + 0.7152 * g + 0.0722 * b; }
};

// The mean colour over `area` (minus `hole`, when given).
Rgb meanOf(const QImage& image, const QRect& area, const QRect& hole = QRect()) {
    // The area must lie inside the picture and must not be covered completely by the hole, because
    // the sums are divided by the number of pixels counted. QRect's bottom and right are
    // inclusive, hence the <= in the loops.
    Rgb sum;
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            // The default hole is a null rectangle, which contains no point, so nothing is
            // skipped.
            if (hole.contains(x, y)) continue;
            const QRgb p = image.pixel(x, y);
            sum.r += qRed(p), sum.g += qGreen(p), sum.b += qBlue(p);
            ++n;
        }
    return {sum.r / n, sum.g / n, sum.b / n};
}

// The spread (standard deviation) of the luma over `area`.
double spreadOf(const QImage& image, const QRect& area) {
    // Luma is linear in the channels, so the luma of the mean colour equals the mean of the
    // pixels' lumas, and one pass for the deviations is enough.
    const double mean = meanOf(image, area).luma();
    double sum = 0;
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            const double d = 0.2126 * qRed(p) + 0.7152 * qGreen(p) + 0.0722 * qBlue(p) - mean;
            sum += d * d;
            ++n;
        }
    return std::sqrt(sum / n);
}

// The largest channel difference of two pictures; 255 when their sizes differ.
int largestDifference(const QImage& a, const QImage& b) {
    // 255 is the most a channel can differ, so a picture of the wrong size fails every tolerance
    // in the rows; the loop below needs equal sizes too.
    if (a.size() != b.size()) return 255;
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            // The maximum runs over channels and pixels, so one stray pixel decides the result;
            // pixelsChanged is the measure for effects that touch scattered pixels.
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
        }
    return worst;
}

// How many pixels differ by more than `levels` in some channel.
int pixelsChanged(const QImage& a, const QImage& b, int levels) {
    // The loops follow the size of the first picture, so both must have the same size.
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            // The comparison adds 1 or 0, so a pixel counts once however many of its channels
            // moved.
            n += std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                           std::abs(qBlue(p) - qBlue(q))}) > levels;
        }
    return n;
}

QRect corner(int x, int y) { return QRect(x, y, 8, 8); }
// Squares of 8 by 8 pixels, clear of the drawn patches, so each one starts as plain mid grey.
const QRect kCorners[] = {corner(0, 0), corner(kWidth - 8, 0), corner(0, kHeight - 8), corner(kWidth - 8, kHeight - 8)};

// ---- the rows ----

// What a row sees: the picture before the move, after it, and of the unedited image.
struct Pictures {
    // The unedited picture is rendered once from the drawn fixture, so it says nothing about the
    // raw row, which opens another image.
    QImage before, after, unedited;
};

// One tool's case. The test calls start before the image is opened, then move, check, back and
// same, with a fresh render after move and after back. The table fills the members by position, so
// their order matters, and the last two can be left out.
struct Row {
    std::string tool;
    std::string expectation;
    std::function<void(EditSettings&)> start;  // the image's stored edit before the move
    std::function<void(ToolsPanel&)> move;     // the user's move
    // Must restore the value the stored edit began with; where start does not set the control,
    // that is its default.
    std::function<void(ToolsPanel&)> back;     // and back
    // Text written to the stream is the failure: a stream left empty means the row passed.
    std::function<void(const Pictures&, std::ostringstream& why)> check; // writes why it fails
    bool raw = false;                           // the row opens the raw fixture
    // How the picture moved back equals the one before; pixel for pixel within a level unless the
    // stage draws anew on every render.
    std::function<void(const QImage& before, const QImage& again, std::ostringstream& why)> same = {};
};

// The default comparison for a control moved back. It tolerates one level per channel, so a stage
// with random output needs a comparison of its own.
void samePixels(const QImage& before, const QImage& again, std::ostringstream& why) {
    const int off = largestDifference(again, before);
    if (off > 1) why << "it differs by " << off << " levels";
}

// Finds the tool by its class anywhere below the panel, so the rows do not depend on the layout or
// order of the tools.
template <class T> T& toolOf(ToolsPanel& panel) {
    T* tool = panel.findChild<T*>();
    EXPECT_NE(tool, nullptr);
    return *tool;
}

// Builds the move now and looks up the slider when the test runs it. The caption is kept as a bare
// pointer, so it has to be a string literal or otherwise outlive the table.
template <class T> std::function<void(ToolsPanel&)> typeInto(const char* caption, float value) {
    return [caption, value](ToolsPanel& panel) { typeValue(*sliderOf(toolOf<T>(panel), caption), value); };
}

// A click toggles, so the same function serves as move and back; the stored edit has to leave the
// switch off for the first click to turn it on.
template <class T> std::function<void(ToolsPanel&)> clickSwitch() {
    return [](ToolsPanel& panel) { QTest::mouseClick(toolOf<T>(panel).header()->onOffSwitch, Qt::LeftButton); };
}

// Reaches the slider through the tool's own panel member instead of by caption, as typeInto does.
std::function<void(ToolsPanel&)> rawExposure(float value) {
    return [value](ToolsPanel& panel) { typeValue(*toolOf<RawSettingsTool>(panel).lumPanel()->tone.exposureSlider, value); };
}

// The installed print papers: the print store's profiles. The three built-in entries carry no
// profile file: with them the print profile stage does not run.
std::vector<mlut_registry::entry> installedPapers() {
    // Called both for building the Print rows and for the check that enough papers exist, so the
    // two see the same filter.
    std::vector<mlut_registry::entry> papers;
    for (const mlut_registry::entry& e : CoreAssetsManager::instance().printProfiles())
        if (!e.builtin) papers.push_back(e);
    return papers;
}

// Builds fifteen fixed rows, one per tool, and then one Print row for each installed paper.
std::vector<Row> rows() {
    using Why = std::ostringstream;
    // Checks for a rise or fall keep the sign of the change, so a move in the wrong direction
    // fails as well. Stages are switched on in start where possible, so that before and after
    // differ by the slider alone.
    std::vector<Row> table = {
        {"Raw Settings", "\"Exposure\" +60 (own decoder): the whole picture brightens",
         [](EditSettings&) {}, rawExposure(60), rawExposure(0),
         [](const Pictures& p, Why& why) {
             // The raw fixture has its own size, so the area comes from the picture and not from
             // kWidth and kHeight.
             const QRect all(0, 0, p.before.width(), p.before.height());
             const double rise = meanOf(p.after, all).luma() - meanOf(p.before, all).luma();
             if (rise < 5) why << "mean luma rose by " << rise << " levels";
         },
         true},
        {"Crop", "on/off switch on with a stored rectangle: the picture is that rectangle of the original",
         [](EditSettings& e) {
             // The rectangle is stored but switched off, so the first render shows the whole
             // picture and the click alone applies the crop.
             e.crop.enabled = false;
             e.crop.crop = CropParams{0.25, 0.25, 0.5, 0.5};
         },
         clickSwitch<CropTool>(), clickSwitch<CropTool>(),
         [](const Pictures& p, Why& why) {
             // For the 192 by 128 fixture this is a 96 by 64 rectangle at 48, 32, the pixel form
             // of the stored fractions.
             const QRect rect(kWidth / 4, kHeight / 4, kWidth / 2, kHeight / 2);
             // A crop of the wrong size is caught here too, since largestDifference answers 255
             // for unequal sizes.
             const int off = largestDifference(p.after, p.before.copy(rect));
             if (off > 1) why << "the " << p.after.width() << "x" << p.after.height() << " picture differs from the "
                              << rect.width() << "x" << rect.height() << " rectangle by " << off << " levels";
         }},
        {"Source", "\"Exposure Comp.\" +1: the grey, the light and the dark patch all brighten",
         [](EditSettings&) {}, typeInto<SourceTool>("Exposure Comp.", 1), typeInto<SourceTool>("Exposure Comp.", 0),
         [](const Pictures& p, Why& why) {
             // Each patch is judged alone, because an average over the three could hide one that
             // did not move.
             for (const QRect& r : {kFlat, kLight, kDark}) {
                 const double rise = meanOf(p.after, r).luma() - meanOf(p.before, r).luma();
                 if (rise < 5) why << "a patch rose by " << rise << " levels; ";
             }
         }},
        {"Film Profile", "\"Push/Pull, Ev\" +2 (film on): the picture changes everywhere, flat grey included",
         [](EditSettings& e) { e.state.film.enabled = true; }, typeInto<FilmProfileTool>("Push/Pull, Ev", 2),
         typeInto<FilmProfileTool>("Push/Pull, Ev", 0),
         [](const Pictures& p, Why& why) {
             for (const QRect& r : {kFlat, kLight, kDark}) {
                 const Rgb a = meanOf(p.after, r), b = meanOf(p.before, r);
                 // The direction is left open: the largest shift of any channel counts, so a pure
                 // colour change passes as well as a change of brightness.
                 const double moved = std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
                 if (moved < 2) why << "a patch moved by " << moved << " levels; ";
             }
         }},
        {"Film Developer", "\"Contrast Boost\" +80 (developer on): the dark patch darkens, the light one lightens",
         [](EditSettings& e) { e.state.input.developer.enabled = true; },
         typeInto<FilmDeveloperTool>("Contrast Boost", 80), typeInto<FilmDeveloperTool>("Contrast Boost", 0),
         [](const Pictures& p, Why& why) {
             const double dark = meanOf(p.after, kDark).luma() - meanOf(p.before, kDark).luma();
             const double light = meanOf(p.after, kLight).luma() - meanOf(p.before, kLight).luma();
             // Both conditions are needed: a plain brightening would lift the dark patch too, and
             // a plain darkening would pull the light one down.
             if (dark > -2 || light < 2) why << "dark moved " << dark << ", light " << light << " levels";
         }},
        {"Film Compression", "\"Impact\" 0 -> 100 (stage on): the light patch rolls off, the shadows stay",
         [](EditSettings& e) {
             e.state.film_compression.enabled = true;
             // With the stage on at zero impact, the picture before already passes through it, and
             // only the impact makes the difference.
             e.state.film_compression.impact.value = 0;
         },
         typeInto<FilmCompressionTool>("Impact", 100), typeInto<FilmCompressionTool>("Impact", 0),
         [](const Pictures& p, Why& why) {
             const double light = meanOf(p.after, kLight).luma() - meanOf(p.before, kLight).luma();
             const double dark = meanOf(p.after, kDark).luma() - meanOf(p.before, kDark).luma();
             if (light > -5) why << "the light patch moved " << light << " levels; ";
             // The shadow may move by one level either way; a stage that darkened the whole
             // picture would fail here although the light patch fell.
             if (std::abs(dark) > 1) why << "the shadow moved " << dark << " levels";
         }},
        {"Expand", "\"Black Point\" +20 (stage on): the dark patch darkens",
         [](EditSettings& e) { e.state.expand.enabled = true; }, typeInto<ExpandTool>("Black Point", 20),
         typeInto<ExpandTool>("Black Point", 0),
         [](const Pictures& p, Why& why) {
             const double dark = meanOf(p.after, kDark).luma() - meanOf(p.before, kDark).luma();
             // A fall of at least 3 levels is required, which is more than the one level that
             // counts as unchanged when moving back.
             if (dark > -3) why << "the dark patch moved " << dark << " levels";
         }},
        {"Color Head", "\"Yellow - Blue\" +40 (head on): the grey turns blue (blue rises against red)",
         [](EditSettings& e) {
             // Both switches are set before the first render, so the slider is the one thing that
             // differs between the two pictures.
             e.state.print_options.color_head.enabled = true;
             e.state.print_options.toning.enabled = true;
         },
         typeInto<ColorHeadTool>("Yellow - Blue", 40), typeInto<ColorHeadTool>("Yellow - Blue", 0),
         [](const Pictures& p, Why& why) {
             const Rgb a = meanOf(p.after, kFlat), b = meanOf(p.before, kFlat);
             // The change of blue minus red: a grey going from 110, 110, 110 to 106, 110, 112
             // gives 6, while a brightening that lifts both channels equally gives 0.
             const double bluer = (a.b - a.r) - (b.b - b.r);
             if (bluer < 3) why << "blue minus red rose by " << bluer << " levels";
         }},
        {"Film Grain", "\"Amount\" 0 -> 60 (grain on): the flat grey's local spread rises, its mean stays",
         [](EditSettings& e) {
             e.state.grain_options.enabled = true;
             // Starts without any grain, so the spread measured before is that of the flat patch
             // itself.
             e.state.grain_options.amount.value = 0;
         },
         typeInto<FilmGrainTool>("Amount", 60), typeInto<FilmGrainTool>("Amount", 0),
         [](const Pictures& p, Why& why) {
             // The patch is uniform in the fixture, so spread that appears there comes from the
             // grain and not from picture detail.
             const double spread = spreadOf(p.after, kFlat) - spreadOf(p.before, kFlat);
             const double mean = meanOf(p.after, kFlat).luma() - meanOf(p.before, kFlat).luma();
             if (spread < 1.5) why << "the spread rose by " << spread << " levels; ";
             // Keeps a brightness shift from passing as grain: the pixels should scatter around
             // the old mean.
             if (std::abs(mean) > 2) why << "the mean moved " << mean << " levels";
         },
         false,
         // A fresh grain pattern for every render: the same grain, not the same pixels.
         [](const QImage& before, const QImage& again, Why& why) {
             // Compares statistics of the patch, because samePixels would fail on two different
             // patterns of the same grain.
             const double spread = spreadOf(again, kFlat) - spreadOf(before, kFlat);
             const double mean = meanOf(again, kFlat).luma() - meanOf(before, kFlat).luma();
             if (std::abs(spread) > 0.5 || std::abs(mean) > 1)
                 why << "the flat grey's spread moved " << spread << ", its mean " << mean << " levels";
         }},
        {"Halation", "\"Impact\" 0 -> 100 (on): red rises in the ring around the highlight, more than far away",
         [](EditSettings& e) {
             // The stage is on with zero opacity, so the render before holds the drawn highlight
             // without its glow.
             e.state.halation_options.enabled = true;
             e.state.halation_options.opacity.value = 0;
             // The glow of the highlight alone: no scattering over the whole frame.
             e.state.halation_options.global_diffusion.value = 0;
             e.state.halation_options.local_diffusion.value = 100;
         },
         typeInto<HalationTool>("Impact", 100), typeInto<HalationTool>("Impact", 0),
         [](const Pictures& p, Why& why) {
             // The highlight is cut out of the ring: it is already white and would dilute the rise
             // of the pixels around it.
             const Rgb a = meanOf(p.after, kAroundWhite, kWhite), b = meanOf(p.before, kAroundWhite, kWhite);
             const double near = a.r - b.r, far = meanOf(p.after, kFar).r - meanOf(p.before, kFar).r;
             // Three conditions: a visible rise, at least three times the change far away, and
             // more red than blue. A rise of 6 near passes with 1 far and 2 in blue, but fails
             // with 2.5 far, as 6 is below 7.5.
             if (near < 3 || near < 3 * std::abs(far) || near <= a.b - b.b)
                 why << "red rose by " << near << " near (blue by " << a.b - b.b << "), by " << far << " far away";
         }},
        {"Bloom", "\"Impact\" 0 -> 100 (on): the ring around the highlight brightens, more than far away",
         [](EditSettings& e) {
             e.state.bloom_options.enabled = true;
             e.state.bloom_options.impact.value = 0;
         },
         typeInto<BloomTool>("Impact", 100), typeInto<BloomTool>("Impact", 0),
         [](const Pictures& p, Why& why) {
             // The same ring and far patch as for halation, but measured in luma, since no
             // particular colour is expected of the glow.
             const double near = meanOf(p.after, kAroundWhite, kWhite).luma() - meanOf(p.before, kAroundWhite, kWhite).luma();
             const double far = meanOf(p.after, kFar).luma() - meanOf(p.before, kFar).luma();
             if (near < 3 || near < 3 * std::abs(far)) why << "luma rose by " << near << " near, by " << far << " far away";
         }},
        {"Film Damage", "\"Global Opacity\" 0 -> 100 (on, frozen): damage marks change some pixels, not most",
         [](EditSettings& e) {
             e.state.film_damage.enabled = true;
             // This row uses the default samePixels for moving back, which holds only while the
             // marks stay put.
             e.state.film_damage.freeze = true; // the same marks in the same places on every render
             e.state.film_damage.total_amount.value = 50;
             // At zero opacity the marks do not show in the picture before, so the slider alone
             // reveals them.
             e.state.film_damage.opacity.value = 0;
             for (states::PatchState& kind : e.state.film_damage.damage_types) kind.amount.value = 64; // many marks
         },
         typeInto<FilmDamageTool>("Global Opacity", 100), typeInto<FilmDamageTool>("Global Opacity", 0),
         [](const Pictures& p, Why& why) {
             const int changed = pixelsChanged(p.after, p.before, 8);
             // The upper limit is 24576 / 4 = 6144 pixels: an effect that tinted the whole frame
             // would exceed it, and fewer than 3 changed pixels would not count as damage.
             if (changed < 3 || changed > kWidth * kHeight / 4) why << changed << " pixels changed by more than 8 levels";
         }},
        {"Overscan", "on/off switch on: the film gate shows at the picture's edges",
         [](EditSettings&) {}, clickSwitch<OverscanTool>(), clickSwitch<OverscanTool>(),
         [](const Pictures& p, Why& why) {
             int edges = 0;
             // The absolute change is taken, so the gate may be darker or lighter than the grey it
             // covers; the comparison adds 1 for each corner that moved by more than 8 levels.
             for (const QRect& r : kCorners) edges += std::abs(meanOf(p.after, r).luma() - meanOf(p.before, r).luma()) > 8;
             if (edges < 4) why << edges << " of the 4 corners changed by more than 8 levels";
         }},
        {"Vignette", "\"Exposure\" 0 -> -2 (on): the corners darken, the centre stays within a level",
         [](EditSettings& e) {
             e.state.vignette_options.enabled = true;
             // Zero exposure makes the enabled stage neutral, so the darkening measured comes from
             // the slider.
             e.state.vignette_options.exposure.value = 0;
             // A gradient from 0.4 to 0.8 of the height from the centre: the corners lie beyond it.
             e.state.vignette_options.gradient.size.value = 60;
             e.state.vignette_options.gradient.feather.value = 20;
         },
         typeInto<VignetteTool>("Exposure", -2), typeInto<VignetteTool>("Exposure", 0),
         [](const Pictures& p, Why& why) {
             // The pixels of a corner square nearest the centre lie about 88 across and 56 down
             // from it, some 104 pixels or 0.81 of the height, just beyond the gradient's end at
             // 0.8. Larger squares would reach into the gradient.
             for (const QRect& r : kCorners) {
                 const double fall = meanOf(p.before, r).luma() - meanOf(p.after, r).luma();
                 if (fall < 10) why << "a corner darkened by " << fall << " levels; ";
             }
             // The four pixels that meet at the exact centre, columns 95 and 96 and rows 63 and
             // 64.
             const QRect centre(kWidth / 2 - 1, kHeight / 2 - 1, 2, 2);
             const int off = largestDifference(p.after.copy(centre), p.before.copy(centre));
             if (off > 1) why << "the centre moved " << off << " levels";
         }},
        {"Output", "\"Total impact\" 100 -> 0 (vignette on): the picture is the unedited one again",
         [](EditSettings& e) {
             // A vignette serves as the edit to be faded out, because it changes the picture
             // clearly at the corners.
             e.state.vignette_options.enabled = true;
             e.state.vignette_options.exposure.value = -2;
         },
         typeInto<OutputTool>("Total impact", 0), typeInto<OutputTool>("Total impact", 100),
         [](const Pictures& p, Why& why) {
             const int edited = largestDifference(p.before, p.unedited);
             const int off = largestDifference(p.after, p.unedited);
             // The first condition proves the edit was visible at full impact; without it the row
             // would pass when the vignette did nothing at all.
             if (edited <= 8 || off > 1) why << "the edit differed by " << edited << ", now by " << off << " levels";
         }},
    };
    for (const mlut_registry::entry& paper : installedPapers()) {
        // The lambda below captures this copy, because the list of papers is gone by the time the
        // test calls it.
        const std::string id = paper.id;
        table.push_back(
            {"Print", "paper \"" + paper.caption + "\" chosen (print switched on): the picture differs from no print",
             [](EditSettings&) {},
             [id](ToolsPanel& panel) {
                 PrintTool& print = toolOf<PrintTool>(panel);
                 // The print is switched on first and the paper chosen after it; the picture after
                 // the move therefore shows both steps together.
                 QTest::mouseClick(print.header()->onOffSwitch, Qt::LeftButton);
                 ComboBox& combo = *print.profileCombo()->comboBox();
                 const int index = combo.findData(QString::fromStdString(id));
                 // findData gives -1 for an unknown id. The assertion leaves just this lambda, so
                 // the test records the failure and goes on with the row.
                 ASSERT_GE(index, 0) << id;
                 activate(combo, index);
             },
             clickSwitch<PrintTool>(),
             [](const Pictures& p, Why& why) {
                 const int changed = pixelsChanged(p.after, p.before, 2);
                 // The limit is 24576 / 20 = 1228 pixels. No direction is asked for, since papers
                 // may differ in how they render the picture.
                 if (changed < kWidth * kHeight / 20) why << changed << " pixels changed by more than 2 levels";
             }});
    }
    return table;
}

// Adds a window with a real tools panel to the session fixture, so that moves made on widgets
// reach the renderer through the session.
class AdjustmentPictures : public AdjustmentToolSessionTest {
protected:
    void SetUp() override {
        AdjustmentToolSessionTest::SetUp();
        window = std::make_unique<QWidget>();
        // The window is the panel's Qt parent and deletes it, so the raw pointer is valid only as
        // long as the window.
        panel = new ToolsPanel(window.get());
        window->resize(250, 2400);
        panel->resize(250, 2400);
        window->show();
        // Lets Qt deliver the show and layout events before the first click or typed value.
        QApplication::processEvents();
    }
    void TearDown() override {
        // Takes the panel down with the window while the base fixture is still set up, in the
        // reverse order of SetUp.
        window.reset();
        AdjustmentToolSessionTest::TearDown();
    }

    // The image opened with `edit` stored in its catalog entry; the tools show it.
    void open(const std::string& path, const EditSettings& edit) {
        const CatalogRepository& catalog = CatalogRepository::instance();
        // The edit is stored before the image is opened, so the session finds it in the catalog on
        // opening; saved later, the first render could miss it.
        ASSERT_TRUE(catalog.saveEntryEdit(catalog.insertEntry(path), edit));
        // Drops the previous row's image, so the new one is the current document the tools and
        // rendered() work on.
        session().clearDocuments();
        session().openImages({path}, "");
        settle();
    }

    // The picture the renderer made of the current edit, once it rests.
    static QImage rendered() {
        // Without this wait the picture read below could still be that of the edit before the
        // move.
        settle();
        // A common format of 8 bits per channel, so the measures compare like with like whatever
        // format the renderer returns.
        return current().renderer->fullProcessedImage().convertToFormat(QImage::Format_RGB32);
    }

    std::unique_ptr<QWidget> window;
    ToolsPanel* panel = nullptr;
};

TEST_F(AdjustmentPictures, EachToolsMainControlChangesThePictureWhereItActsAndBackRestoresIt) {
    const std::vector<Row> table = rows();
    std::set<std::string> tools;
    // The Print rows share one tool name, so the set counts them once, however many papers are
    // installed.
    for (const Row& row : table) tools.insert(row.tool);
    // The written number makes a tool added to the panel fail here until it gets a row; the next
    // line compares counts, not names.
    ASSERT_EQ(panel->tools().size(), 16u);
    ASSERT_EQ(tools.size(), panel->tools().size()) << "a row for every tool of the panel";
    // Each paper is a row, so this keeps the print tool from being covered by a single profile.
    ASSERT_GE(installedPapers().size(), 2u) << "the installed profile set holds papers";
    EditSettings plain;
    plain.state = State::defaults();
    open(writeFixture(folder(), "unedited.png"), plain);
    const QImage unedited = rendered();
    // The areas are given in fixture pixels and are meaningful only when the render has the
    // fixture's size.
    ASSERT_EQ(unedited.size(), QSize(kWidth, kHeight));

    int n = 0;
    for (const Row& row : table) {
        SCOPED_TRACE(row.tool + ": " + row.expectation);
        EditSettings edit;
        // Every row starts from the defaults and lets start change what it needs, so nothing
        // carries over from the row before.
        edit.state = State::defaults();
        row.start(edit);
        // A new file name per drawn row gives each its own catalog entry, so no edit stored by an
        // earlier row is picked up.
        open(row.raw ? bayerDngFixture() : writeFixture(folder(), "row" + std::to_string(n++) + ".png"), edit);
        const QImage before = rendered();
        ASSERT_FALSE(before.isNull());

        row.move(*panel);
        const QImage after = rendered();
        // The check's numbers go into the failure message, and a failing row does not stop the
        // rows after it.
        std::ostringstream why;
        row.check({before, after, unedited}, why);
        EXPECT_TRUE(why.str().empty()) << row.tool << " did not change the picture as it should: " << why.str();

        row.back(*panel);
        std::ostringstream whyBack;
        const QImage again = rendered();
        // An empty function means the row has no comparison of its own, so the pixel one applies.
        if (row.same) row.same(before, again, whyBack);
        else samePixels(before, again, whyBack);
        EXPECT_TRUE(whyBack.str().empty()) << row.tool << ": moved back, the picture is not the one before: "
                                           << whyBack.str();
    }
}

} // namespace
