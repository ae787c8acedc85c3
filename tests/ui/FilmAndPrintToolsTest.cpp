// The film profile, source, print and colour head tools in a column as the tools panel stands
// them, driven as a user would (QTest, offscreen) over the real editing session on the OpenCL
// device, the real film-profile catalogue over the built-in profile set, and the catalog and
// settings of the test's private data home.
#include "app/Paths.h"
#include "app/UIStateStore.h"
#include "commands/handlers/EditorCommands.h"
#include "imaging/IccManager.h"
#include "state/presets/PresetEntry.h"
#include "profiles/CoreAssetsManager.h"
#include "profiles/User.h"
#include "profiles/src/film/ProfileStorage.h"
#include "ui/ToolHeader.h"
#include "ui/tools/ColorHeadTool.h"
#include "ui/tools/FilmDeveloperTool.h"
#include "ui/tools/FilmProfileTool.h"
#include "ui/tools/PrintTool.h"
#include "ui/tools/SourceTool.h"
#include "ui/widgets/ComboBox.h"
#include "ui/widgets/NamedComboBox.h"

#include "AdjustmentToolTestSupport.h"
#include "imaging/IccProfileBytes.h"
#include "imaging/ImagingFixtures.h"
#include "session/StartedSessionProcess.h"

#include <QCheckBox>
#include <QVBoxLayout>

#include <SQLiteCpp/SQLiteCpp.h>
#include <tools/fixtures/DngWriter.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace lumivant;
using namespace lumivant::test;

namespace {

// Checks that the tools' controls and the edit held by the session stay in step in both
// directions. A test opens an image with a prepared edit, works a control in the shared column,
// then compares three things: the edits collected in published, the edit that stored() returns,
// and the values the controls show. Opening leaves published empty, so its size counts commits
// from then on, and tests clear it before counting again. Several tools write parts of the same
// stage, so many tests check that fields outside the tool at hand survive its commit.
const auto* const startedProcess =
    ::testing::AddGlobalTestEnvironment(new StartedSessionProcess("lumivant-film-print-tools-test"));

// Keeps plain pointers to the five tools that add() returns, so tests can reach each one by name.
// The film, developer, print and colour head tools are added below the source tool in the order of
// the calls.
struct ToolColumn : ToolColumnWindow {
    ToolColumn() {
        source = add<SourceTool>(StylingCode::Top);
        film = add<FilmProfileTool>(StylingCode::Middle);
        developer = add<FilmDeveloperTool>(StylingCode::Middle);
        print = add<PrintTool>(StylingCode::Middle);
        colorHead = add<ColorHeadTool>(StylingCode::Middle);
        // Comes last because the tests read isVisible() on header buttons, and Qt reports a child
        // as visible only once its window has been shown.
        show();
    }

    SourceTool* source;
    FilmProfileTool* film;
    FilmDeveloperTool* developer;
    PrintTool* print;
    ColorHeadTool* colorHead;
};

// Reads the value stored behind each entry, not its caption, so lists can be compared with
// catalogue ids in their exact order. An empty box gives an empty vector.
std::vector<std::string> itemIds(const ComboBox& box) {
    std::vector<std::string> ids;
    for (int i = 0; i < box.count(); ++i) ids.push_back(box.itemValue(i));
    return ids;
}

// The film store emptied (its rows kept aside) and the catalogue reloaded; put back at the end.
class EmptiedFilmStore {
public:
    // Copies the rows before deleting them, then reloads the catalogue. The reload also reaches
    // tools that already exist: a test finds the film list empty straight after construction, with
    // no call in between.
    EmptiedFilmStore() {
        exec("CREATE TABLE kept_profiles AS SELECT * FROM profiles; DELETE FROM profiles;");
        CoreAssetsManager::instance().init();
    }
    // Puts the rows back by column position, which fits because kept_profiles was created from the
    // same SELECT *. Dropping the copy lets the next instance create it again, and the second
    // init() brings the films back into the catalogue.
    ~EmptiedFilmStore() {
        exec("INSERT INTO profiles SELECT * FROM kept_profiles; DROP TABLE kept_profiles;");
        CoreAssetsManager::instance().init();
    }

private:
    // Opens a connection of its own for each call and closes it on return, so none stays open
    // while the catalogue reloads. The SQL may hold several statements, which run in order.
    static void exec(const char* sql) {
        const std::string folder = std::make_shared<platform::User>(paths::bundleIdV7(), 14)->userDataFolder();
        SQLite::Database db(folder + "/" + platform::film::ProfileStorage::kFileName, SQLite::OPEN_READWRITE);
        db.setBusyTimeout(10000); // renderers read the store while they resolve a film
        db.exec(sql);
    }
};

// The product defaults with every stage these tools edit switched on (a switched-off body takes
// no input).
EditSettings switchedOnEdit() {
    // Starts from the defaults and changes only the enabled flags, so a test that opens this edit
    // knows each slider starts at its default.
    EditSettings edit;
    edit.state = State::defaults();
    State& s = edit.state;
    s.film.enabled = s.print_options.enabled = s.input.developer.enabled = true;
    s.print_options.color_head.enabled = s.print_options.toning.enabled = true;
    return edit;
}

// Adds the tool column to the session fixture, which supplies the opened image, the recorded
// publications and the helpers that type into sliders.
class FilmAndPrintTools : public AdjustmentToolSessionTest {
protected:
    // The base fixture is set up first, so the session is ready by the time the tools are built
    // against it.
    void SetUp() override {
        AdjustmentToolSessionTest::SetUp();
        column = std::make_unique<ToolColumn>();
    }
    // Reverses SetUp: the tools are destroyed while the base fixture is still standing, so none is
    // left to receive a publication during its tear down.
    void TearDown() override {
        column.reset();
        AdjustmentToolSessionTest::TearDown();
    }

    // The films of one type as the store's tags sort them, in store order.
    static std::vector<std::string> filmsOfType(const std::string& type) {
        std::vector<std::string> ids;
        // kAllFilms lets each film through without looking at its tags; any other type is compared
        // with the category worked out from the tags. Catalogue order is kept, so the result can
        // be compared directly with the entries of the profile list.
        for (const ProfileMetadata& film : CoreAssetsManager::instance().filmProfiles())
            if (type == CoreAssetsManager::kAllFilms || CoreAssetsManager::categoryOf(film.tags) == type)
                ids.push_back(film.id);
        return ids;
    }

    std::unique_ptr<ToolColumn> column;
};

// ---- colour head ----

TEST_F(FilmAndPrintTools, ColorHeadControlsInOrderWithRangesAndDefaults) {
    ColorHeadTool& tool = *column->colorHead;
    EXPECT_EQ(tool.toolName(), "Color Head Tool");
    EXPECT_EQ(tool.header()->titleLabel->text(), "Color Head");
    EXPECT_TRUE(tool.header()->onOffSwitch->isVisible());
    EXPECT_FALSE(tool.header()->lockButton->isVisible());

    // The rows are in display order and are matched to the sliders by index. Captions are compared
    // exactly, so the two spaces in "Midtones  Tone" count.
    const struct {
        const char* caption;
        float minimum, maximum, defaultValue;
    } sliders[] = {
        {"Yellow - Blue", -50, 50, 0},       {"Magenta - Green", -50, 50, 0},     {"Cyan - Red", -50, 50, 0},
        {"Shadows Tone", -100, 100, 0},      {"Midtones  Tone", -100, 100, 0},    {"Highlights Tone", -100, 100, 0},
        {"Preserve Exposure", 0, 100, 100}, {"Impact", 0, 100, 100},
    };
    // findChildren walks the child tree in the order of its children, so the index checks below
    // hold only while the tool adds its sliders in display order. The size assertion stops the
    // test before an index could run past the end.
    const auto inputs = tool.body()->findChildren<SliderTextInput*>();
    ASSERT_EQ(inputs.size(), qsizetype(std::size(sliders)));
    for (std::size_t i = 0; i < std::size(sliders); ++i) {
        SCOPED_TRACE(sliders[i].caption);
        EXPECT_EQ(inputs[qsizetype(i)]->captionLabel()->text(), sliders[i].caption) << "display order";
        const Slider& slider = *inputs[qsizetype(i)]->slider();
        EXPECT_FLOAT_EQ(slider.minimum(), sliders[i].minimum);
        EXPECT_FLOAT_EQ(slider.maximum(), sliders[i].maximum);
        EXPECT_FLOAT_EQ(slider.defaultValue(), sliders[i].defaultValue);
        // The zero point is separate from the default: Preserve Exposure and Impact start at 100
        // but still have their zero at 0.
        EXPECT_FLOAT_EQ(slider.zeroValue(), 0);
        EXPECT_FLOAT_EQ(inputs[qsizetype(i)]->value(), sliders[i].defaultValue);
    }
    // "Gang" stands between the colour sliders and the toning, its box after its text.
    QCheckBox& gang = *tool.gangBox();
    EXPECT_EQ(gang.text(), "Gang");
    EXPECT_EQ(gang.layoutDirection(), Qt::RightToLeft);
    EXPECT_FALSE(gang.isChecked());
    const int gangAt = tool.bodyLayout()->indexOf(&gang);
    // If "Cyan - Red" is item n of the layout, the box must be n + 1 and "Shadows Tone" n + 2,
    // with nothing between them. All three must be direct items of the body layout, as indexOf
    // gives -1 for anything else.
    EXPECT_EQ(tool.bodyLayout()->indexOf(inputs[2]) + 1, gangAt);
    EXPECT_EQ(tool.bodyLayout()->indexOf(inputs[3]) - 1, gangAt);
}

// Covers the gang flag in three steps: off, being checked, and on. The colours are deliberately
// unequal when the box is checked, so a tool that levelled them at that moment would be caught.
TEST_F(FilmAndPrintTools, ColorHeadGangMovesTheOtherColoursInOneCommit) {
    openWithEdit("gang.jpg", switchedOnEdit());
    ColorHeadTool& tool = *column->colorHead;
    SliderTextInput& yellow = *sliderOf(tool, "Yellow - Blue");
    SliderTextInput& magenta = *sliderOf(tool, "Magenta - Green");
    SliderTextInput& cyan = *sliderOf(tool, "Cyan - Red");

    // Gang off: one field.
    typeValue(magenta, -7.5f);
    ASSERT_EQ(published.size(), 1u);
    EXPECT_FLOAT_EQ(stored().print_options.color_head.magenta.value, -7.5f);
    EXPECT_FLOAT_EQ(stored().print_options.color_head.yellow.value, 0);
    EXPECT_FLOAT_EQ(stored().print_options.color_head.cyan.value, 0);

    // Checking "Gang" moves nothing and stores only the flag.
    const State before = stored();
    tool.gangBox()->click();
    ASSERT_EQ(published.size(), 2u);
    State expected = before;
    expected.print_options.color_head.colors_gang = true;
    EXPECT_EQ(stored().print_options, expected.print_options);
    // Index 1 is magenta, the second slider. It stays at -7.5 while yellow and cyan stay at 0,
    // even though the gang is now on.
    EXPECT_EQ(valuesOf(tool)[1], -7.5f);

    // Each colour slider carries the other two, in one setColorHead.
    const struct {
        SliderTextInput* moved;
        float value;
    } cases[] = {{&cyan, 12.5f}, {&yellow, -30}, {&magenta, 44.25f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.moved->captionLabel()->text().toStdString());
        published.clear();
        typeValue(*c.moved, c.value);
        ASSERT_EQ(published.size(), 1u);
        const states::ColorHead& head = published.back().state.print_options.color_head;
        EXPECT_FLOAT_EQ(head.yellow.value, c.value);
        EXPECT_FLOAT_EQ(head.magenta.value, c.value);
        EXPECT_FLOAT_EQ(head.cyan.value, c.value);
        // The tool does not reload its controls from a publication with this flag set, so it has
        // to move the two other sliders itself; the next line checks that it did.
        EXPECT_TRUE(published.back().suppress_refresh);
        for (SliderTextInput* shown : {&yellow, &magenta, &cyan}) EXPECT_FLOAT_EQ(shown->value(), c.value);
    }
}

// One header switch stands for two stored flags, color_head.enabled and toning.enabled. Reset goes
// back to defaults only for what the tool's sliders and gang box edit, and it leaves both flags
// alone.
TEST_F(FilmAndPrintTools, ColorHeadSwitchDrivesBothFlagsAndResetUnchecksGang) {
    EditSettings edit;
    edit.state = State::defaults();
    states::Print& print = edit.state.print_options;
    print.color_head.enabled = print.toning.enabled = true;
    print.color_head.colors_gang = true;
    // Yellow is 10 while magenta and cyan stay at 0, although the gang is on. The values read back
    // below show that loading an edit does not level the colours; only moving a slider does.
    print.color_head.yellow.value = 10;
    // The blending mode and preserve_density have no control among the sliders and box of this
    // tool. They are set here so the checks after the reset can show that it carries them through.
    print.color_head.blending.mode = 3;
    print.color_head.preserve_density = true;
    print.toning.midtones.value = -40;
    print.exposure = 1.5f;
    print.enabled = true;
    openWithEdit("head.jpg", edit);
    ColorHeadTool& tool = *column->colorHead;
    EXPECT_TRUE(tool.gangBox()->isChecked());
    EXPECT_TRUE(tool.header()->onOffSwitch->isChecked());
    EXPECT_TRUE(tool.body()->isEnabled());
    EXPECT_EQ(valuesOf(tool), (std::vector<float>{10, 0, 0, 0, -40, 0, 100, 100}));

    QTest::mouseClick(tool.header()->onOffSwitch, Qt::LeftButton);
    EXPECT_FALSE(stored().print_options.color_head.enabled);
    EXPECT_FALSE(stored().print_options.toning.enabled);
    EXPECT_TRUE(stored().print_options.enabled) << "the print stage's own switch is the print tool's";
    EXPECT_FALSE(tool.body()->isEnabled());
    QTest::mouseClick(tool.header()->onOffSwitch, Qt::LeftButton);
    EXPECT_TRUE(stored().print_options.color_head.enabled);
    EXPECT_TRUE(stored().print_options.toning.enabled);

    published.clear();
    tool.header()->resetButton->click();
    // Both stages and the gang flag are reset in a single publication, not one for each field.
    ASSERT_EQ(published.size(), 1u);
    const states::Print& reset = stored().print_options;
    EXPECT_FALSE(tool.gangBox()->isChecked());
    EXPECT_FALSE(reset.color_head.colors_gang);
    EXPECT_FLOAT_EQ(reset.color_head.yellow.value, 0);
    EXPECT_FLOAT_EQ(reset.toning.midtones.value, 0);
    EXPECT_TRUE(reset.color_head.enabled) << "the switch is kept";
    EXPECT_TRUE(tool.header()->onOffSwitch->isChecked());
    EXPECT_EQ(reset.color_head.blending.mode, 3);
    EXPECT_TRUE(reset.color_head.preserve_density);
    EXPECT_FLOAT_EQ(reset.exposure, 1.5f) << "the print tool's fields are not the colour head's";
}

// The same values are sent twice and only the last argument differs, so any difference in what the
// controls show comes from the suppress flag alone.
TEST_F(FilmAndPrintTools, ColorHeadIgnoresARefreshSuppressedPublication) {
    openPlain();
    ColorHeadTool& tool = *column->colorHead;
    const std::vector<float> shown = valuesOf(tool);
    // Edits a copy of the stored print stage, so the session sees the new values only through
    // setColorHead.
    states::Print print = stored().print_options;
    print.color_head.cyan.value = 20;
    print.toning.shadows.value = 50;
    print.color_head.colors_gang = true;
    session().setColorHead(print.color_head, print.toning, true, true);
    EXPECT_EQ(valuesOf(tool), shown);
    EXPECT_FALSE(tool.gangBox()->isChecked());

    // An unsuppressed one (undo, a switch of image) is shown.
    session().setColorHead(print.color_head, print.toning, true, false);
    EXPECT_FLOAT_EQ(sliderOf(tool, "Cyan - Red")->value(), 20);
    EXPECT_FLOAT_EQ(sliderOf(tool, "Shadows Tone")->value(), 50);
    EXPECT_TRUE(tool.gangBox()->isChecked());
}

// ---- film profile ----

TEST_F(FilmAndPrintTools, FilmProfileCombosAndSliderBeforeAnyImage) {
    FilmProfileTool& tool = *column->film;
    EXPECT_EQ(tool.toolName(), "Film Profiles Tool");
    EXPECT_EQ(tool.header()->titleLabel->text(), "Film Profile");
    ComboBox& types = *tool.filmTypeCombo()->comboBox();
    // The order matters beyond this test: others choose a type by index, where 1 is "Color
    // Negative" and 2 is "Motion Picture".
    EXPECT_EQ(itemTexts(types), (QStringList{"All Films", "Color Negative", "Motion Picture", "Color Positive",
                                             "Black & White", "Instant", "Exotic", "Cross", "Unsorted"}));
    EXPECT_EQ(types.currentIndex(), 0);
    EXPECT_EQ(tool.profileCombo()->comboBox()->count(), 0) << "no list before an image or a catalogue publication";
    for (NamedComboBox* combo : {tool.filmTypeCombo(), tool.profileCombo()}) {
        EXPECT_EQ(combo->width(), 200);
        // Equal minimum and maximum widths mean the combo is fixed at 200, so a long film name
        // cannot stretch the column.
        EXPECT_EQ(combo->minimumWidth(), combo->maximumWidth());
    }
    const SliderTextInput& push = *sliderOf(tool, "Push/Pull, Ev");
    EXPECT_FLOAT_EQ(push.slider()->minimum(), -2);
    EXPECT_FLOAT_EQ(push.slider()->maximum(), 2);
    EXPECT_FLOAT_EQ(push.slider()->defaultValue(), 0);
    EXPECT_FLOAT_EQ(push.slider()->zeroValue(), 0);
    EXPECT_TRUE(tool.body()->isEnabled());
}

// Choosing a type is only a filter on the list, while activating a profile is an edit. The test
// keeps the two apart by watching published and the stored film id.
TEST_F(FilmAndPrintTools, FilmTypeOnlyRefillsAndAnActivatedProfileCommitsItsId) {
    // The set covers every film type; the image's film is not a motion picture film.
    for (const std::string& type : CoreAssetsManager::instance().filmTypes())
        ASSERT_FALSE(filmsOfType(type).empty() && type != CoreAssetsManager::kUnsorted) << type;
    const std::vector<std::string> motion = filmsOfType(CoreAssetsManager::kMotionPicture);
    const std::vector<std::string> all = filmsOfType(CoreAssetsManager::kAllFilms);
    // A black and white film lies outside the type chosen below, so the image's film drops out of
    // the list while it remains the stored one.
    const std::string outside = filmsOfType(CoreAssetsManager::kBlackAndWhite).back();
    EditSettings edit = switchedOnEdit();
    edit.state.film.profile.id = outside;
    edit.state.film.iso_index = 1.25f;
    openWithEdit("film.jpg", edit);

    FilmProfileTool& tool = *column->film;
    ComboBox& types = *tool.filmTypeCombo()->comboBox();
    ComboBox& profiles = *tool.profileCombo()->comboBox();
    EXPECT_EQ(types.currentText(), "All Films");
    EXPECT_EQ(itemIds(profiles), all);
    EXPECT_EQ(profiles.itemValue(profiles.currentIndex()), outside);
    EXPECT_EQ(profiles.currentText().toStdString(), CoreAssetsManager::instance().filmCaptionById(outside));
    EXPECT_FLOAT_EQ(sliderOf(tool, "Push/Pull, Ev")->value(), 1.25f);

    activate(types, 2);
    EXPECT_EQ(itemIds(profiles), motion);
    EXPECT_TRUE(published.empty()) << "a film type commits nothing";
    EXPECT_EQ(stored().film.profile.id, outside);

    // A slider move while the list shows other films keeps the image's film.
    typeValue(*sliderOf(tool, "Push/Pull, Ev"), -1);
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(stored().film.profile.id, outside);
    // Compared with the value the slider ended up holding, not with the typed -1, so the check is
    // that control and edit agree.
    EXPECT_FLOAT_EQ(stored().film.iso_index, sliderOf(tool, "Push/Pull, Ev")->value());

    published.clear();
    // Picks the second entry of the filtered list, so the built-in set must hold at least two
    // motion picture films for motion[1] to exist.
    activate(profiles, 1);
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(stored().film.profile.id, motion[1]);
    EXPECT_TRUE(published.back().suppress_refresh);
    // Activation itself is what commits, whether or not the index changes, so the count goes from
    // 1 to 2.
    activate(profiles, 1);
    EXPECT_EQ(published.size(), 2u) << "the current entry commits again";

    // Another image whose film is outside "Motion Picture": back to "All Films", its film selected.
    openWithEdit("film2.jpg", edit);
    EXPECT_EQ(types.currentIndex(), 0);
    EXPECT_EQ(profiles.itemValue(profiles.currentIndex()), outside);
}

// The film id is not treated as a setting to reset: only push/pull goes back to 0. The stage is
// off from the start, which shows that the header's reset button works even then.
TEST_F(FilmAndPrintTools, FilmResetKeepsFilmAndSwitchAndShowsAllFilms) {
    const std::vector<std::string> motion = filmsOfType(CoreAssetsManager::kMotionPicture);
    EditSettings edit;
    edit.state = State::defaults();
    edit.state.film.profile.id = motion.front();
    edit.state.film.iso_index = -1.5f;
    edit.state.film.enabled = false;
    openWithEdit("reset.jpg", edit);
    FilmProfileTool& tool = *column->film;
    // The chosen type does contain the film, so the return to "All Films" comes from the reset,
    // not from a film missing in the list. The selection must then be found again in the longer
    // list.
    activate(*tool.filmTypeCombo()->comboBox(), 2);
    tool.header()->resetButton->click();
    // The type change above commits nothing, so this single publication belongs to the reset.
    ASSERT_EQ(published.size(), 1u);
    EXPECT_FLOAT_EQ(stored().film.iso_index, 0);
    EXPECT_EQ(stored().film.profile.id, motion.front());
    EXPECT_FALSE(stored().film.enabled);
    EXPECT_FALSE(tool.header()->onOffSwitch->isChecked());
    EXPECT_EQ(tool.filmTypeCombo()->comboBox()->currentText(), "All Films");
    const ComboBox& profiles = *tool.profileCombo()->comboBox();
    EXPECT_EQ(profiles.itemValue(profiles.currentIndex()), motion.front());
}

// Three ways for the list to disagree with the image: an id it does not know, a reload that moves
// the selection, and no films at all. In each case a commit must carry the image's own id, not the
// list's entry.
TEST_F(FilmAndPrintTools, AnUnknownFilmOrAnEmptyCatalogueKeepsTheStoredIdThroughACommit) {
    FilmProfileTool& tool = *column->film;
    ComboBox& profiles = *tool.profileCombo()->comboBox();
    EditSettings edit = switchedOnEdit();
    edit.state.film.profile.id = "no-such-film";
    openWithEdit("unknown.jpg", edit);
    // No entry is selected for an unknown film. The print tool differs here: its list falls back
    // to the first entry.
    EXPECT_EQ(profiles.currentIndex(), -1);
    EXPECT_EQ(tool.filmTypeCombo()->comboBox()->currentIndex(), 0);
    EXPECT_EQ(itemIds(profiles), filmsOfType(CoreAssetsManager::kAllFilms));
    typeValue(*sliderOf(tool, "Push/Pull, Ev"), 1);
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(stored().film.profile.id, "no-such-film");

    // A catalogue publication refills both combos; the list stands on its first film, the image keeps its own.
    const std::string known = filmsOfType(CoreAssetsManager::kColorNegative).back();
    edit.state.film.profile.id = known;
    openWithEdit("known.jpg", edit);
    activate(*tool.filmTypeCombo()->comboBox(), 1);
    CoreAssetsManager::instance().publish();
    EXPECT_EQ(tool.filmTypeCombo()->comboBox()->currentIndex(), 0);
    // Nine entries, as before the publication: the refill replaces the old ones. Appending would
    // give eighteen.
    EXPECT_EQ(tool.filmTypeCombo()->comboBox()->count(), 9);
    EXPECT_EQ(itemIds(profiles), filmsOfType(CoreAssetsManager::kAllFilms));
    EXPECT_EQ(profiles.currentIndex(), 0);
    // The list stands on its first film at this point, so a switch commit built from the list
    // would store the wrong id.
    QTest::mouseClick(tool.header()->onOffSwitch, Qt::LeftButton);
    EXPECT_EQ(stored().film.profile.id, known);
    EXPECT_FALSE(stored().film.enabled);

    {
        // The braces limit how long the store stays empty. The catalogue is restored when this
        // object goes out of scope, which the check after the block relies on.
        const EmptiedFilmStore empty;
        ASSERT_FALSE(CoreAssetsManager::instance().hasFilmProfiles());
        EXPECT_EQ(profiles.count(), 0);
        openWithEdit("empty.jpg", edit);
        EXPECT_EQ(profiles.count(), 0);
        typeValue(*sliderOf(tool, "Push/Pull, Ev"), -0.5f);
        ASSERT_EQ(published.size(), 1u);
        EXPECT_EQ(stored().film.profile.id, known);
    }
    EXPECT_TRUE(CoreAssetsManager::instance().hasFilmProfiles());
}

// ---- print ----

TEST_F(FilmAndPrintTools, PrintControlsAndTargetWhiteFollowsTheProfile) {
    PrintTool& tool = *column->print;
    EXPECT_EQ(tool.toolName(), "Print Tool");
    EXPECT_EQ(tool.header()->titleLabel->text(), "Print");
    const struct {
        const char* caption;
        float minimum, maximum, defaultValue;
    } sliders[] = {{"Target White", -2, 2, 0},
                   {"Exposure", -3, 3, 0},
                   {"Tonal Contrast", -50, 50, 0},
                   {"Color Density", -100, 100, 0},
                   {"Saturation", 0, 100, 100}};
    const auto inputs = tool.body()->findChildren<SliderTextInput*>();
    ASSERT_EQ(inputs.size(), qsizetype(std::size(sliders)));
    for (std::size_t i = 0; i < std::size(sliders); ++i) {
        SCOPED_TRACE(sliders[i].caption);
        EXPECT_EQ(inputs[qsizetype(i)]->captionLabel()->text(), sliders[i].caption);
        const Slider& slider = *inputs[qsizetype(i)]->slider();
        EXPECT_FLOAT_EQ(slider.minimum(), sliders[i].minimum);
        EXPECT_FLOAT_EQ(slider.maximum(), sliders[i].maximum);
        EXPECT_FLOAT_EQ(slider.defaultValue(), sliders[i].defaultValue);
        EXPECT_FLOAT_EQ(slider.zeroValue(), 0);
    }
    EXPECT_EQ(tool.rangeLimiterBox()->text(), "Analogue Range Limiter");
    EXPECT_EQ(tool.rangeLimiterBox()->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(tool.profileCombo()->comboBox()->count(), 0) << "filled at the first refresh";

    openPlain();
    ComboBox& profiles = *tool.profileCombo()->comboBox();
    std::vector<std::string> ids;
    // The combo is expected to list the print profiles in catalogue order. The search further down
    // uses an index into the catalogue as an index into the combo, which works only because of
    // this match.
    for (const auto& entry : CoreAssetsManager::instance().printProfiles()) ids.push_back(entry.id);
    ASSERT_EQ(itemIds(profiles), ids);
    EXPECT_EQ(profiles.itemValue(profiles.currentIndex()), stored().print_options.print_media.profile.id);
    const SliderTextInput& targetWhite = *sliderOf(tool, "Target White");
    const struct {
        const char* caption;
        bool targetWhite;
    } choices[] = {{"Linear", false}, {"Cineon Film Log", false}};
    for (const auto& c : choices) {
        const int index = profiles.findText(c.caption);
        ASSERT_GE(index, 0) << c.caption;
        activate(profiles, index);
        // isEnabledTo looks at the slider and its parents only up to the body, so the answer does
        // not depend on whether the print stage itself is switched on.
        EXPECT_EQ(targetWhite.slider()->isEnabledTo(tool.body()), c.targetWhite) << c.caption;
        EXPECT_EQ(stored().print_options.print_media.profile.id, profiles.itemValue(index));
    }
    // A profile of the print store offers it.
    int storeProfile = -1;
    for (std::size_t i = 0; i < ids.size(); ++i)
        if (CoreAssetsManager::instance().printProfiles()[i].target_white) storeProfile = int(i);
    ASSERT_GE(storeProfile, 0) << "the set holds a store print profile";
    activate(profiles, storeProfile);
    EXPECT_TRUE(targetWhite.slider()->isEnabledTo(tool.body()));
}

// The print and colour head tools write to the same print_options, so each commit has to start
// from the stored edit. If the print tool sent its own earlier copy, yellow would fall from 20
// back to 0.
TEST_F(FilmAndPrintTools, PrintCommitsKeepTheColourHeadAndAnActivatedProfileTakesEveryControl) {
    openWithEdit("print.jpg", switchedOnEdit());
    PrintTool& print = *column->print;
    typeValue(*sliderOf(*column->colorHead, "Yellow - Blue"), 20);
    typeValue(*sliderOf(print, "Exposure"), 1.5f);
    EXPECT_FLOAT_EQ(stored().print_options.color_head.yellow.value, 20) << "the colour head edit is kept";
    EXPECT_FLOAT_EQ(stored().print_options.exposure, 1.5f);

    // Controls moved without a commit, then a profile activated: one commit carries them all.
    sliderOf(print, "Saturation")->setValue(40);
    print.rangeLimiterBox()->setChecked(true);
    published.clear();
    ComboBox& profiles = *print.profileCombo()->comboBox();
    activate(profiles, 0);
    ASSERT_EQ(published.size(), 1u);
    // This local hides the fixture's stored() for the rest of the test. It refers into the last
    // recorded publication, so published must not change while it is in use.
    const states::Print& stored = published.back().state.print_options;
    EXPECT_EQ(stored.print_media.profile.id, profiles.itemValue(0));
    EXPECT_FLOAT_EQ(stored.saturation.value, 40);
    EXPECT_FLOAT_EQ(stored.exposure, 1.5f);
    EXPECT_TRUE(stored.print_film_emulation);
    EXPECT_FLOAT_EQ(stored.color_head.yellow.value, 20);
}

// Target White is stored as print_media.iso_index, next to the profile id, and reset keeps both.
// The sliders therefore go from 1.5, -2, 20, -30, 10 to 1.5, 0, 0, 0, 100, although Target White
// has a default of 0.
TEST_F(FilmAndPrintTools, PrintResetAndAListWithoutTheStoredProfile) {
    EditSettings edit;
    edit.state = State::defaults();
    states::Print& p = edit.state.print_options;
    p.print_media.profile.id = mlut_registry::kCineonId;
    p.print_media.iso_index = 1.5f;
    p.exposure = -2;
    p.tonal_contrast.value = 20;
    p.color_density.value = -30;
    p.saturation.value = 10;
    p.print_film_emulation = true;
    p.enabled = false;
    openWithEdit("print.jpg", edit);
    PrintTool& tool = *column->print;
    EXPECT_EQ(valuesOf(tool), (std::vector<float>{1.5f, -2, 20, -30, 10}));
    // The body is disabled because the print stage is off, yet the reset button in the header
    // still works on the next line.
    EXPECT_FALSE(tool.body()->isEnabled());
    tool.header()->resetButton->click();
    const states::Print& reset = stored().print_options;
    EXPECT_EQ(valuesOf(tool), (std::vector<float>{1.5f, 0, 0, 0, 100}));
    EXPECT_FALSE(reset.print_film_emulation);
    EXPECT_FALSE(tool.rangeLimiterBox()->isChecked());
    EXPECT_EQ(reset.print_media.profile.id, mlut_registry::kCineonId);
    EXPECT_FLOAT_EQ(reset.print_media.iso_index, 1.5f);
    EXPECT_FALSE(reset.enabled);

    // A stored id the list lacks: the list stands on its first entry, a commit keeps the id.
    edit.state.print_options.print_media.profile.id = "no-such-print";
    // Switched on for the rest of the test, because the sliders below have to accept typed values.
    edit.state.print_options.enabled = true;
    openWithEdit("unknown-print.jpg", edit);
    // The first entry is only what the list shows; it must not reach the edit when the exposure
    // changes.
    EXPECT_EQ(tool.profileCombo()->comboBox()->currentIndex(), 0);
    typeValue(*sliderOf(tool, "Exposure"), 0.5f);
    EXPECT_EQ(stored().print_options.print_media.profile.id, "no-such-print");

    // Without film profiles the list is empty and a commit keeps the print id.
    const EmptiedFilmStore empty;
    edit.state.print_options.print_media.profile.id = mlut_registry::kLinearId;
    openWithEdit("no-films.jpg", edit);
    EXPECT_EQ(tool.profileCombo()->comboBox()->count(), 0);
    typeValue(*sliderOf(tool, "Exposure"), -0.5f);
    EXPECT_FLOAT_EQ(stored().print_options.exposure, -0.5f);
    EXPECT_EQ(stored().print_options.print_media.profile.id, mlut_registry::kLinearId);
}

// ---- source ----

// Widgets touched from a renderer thread make Qt warn; any such warning fails the test at once.
QtMessageHandler forwardedHandler = nullptr;
// qFatal ends the whole process, so the failure does not depend on which thread the message came
// from. Other messages go on to the handler that was installed before, if there was one.
void failOnCrossThreadChildren(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtDebugMsg && message.contains(QStringLiteral("Cannot create children")))
        qFatal("%s", qPrintable(message));
    if (forwardedHandler) forwardedHandler(type, context, message);
}

// Adds the message check to the tool fixture. Qt's handler is a plain function with no object
// attached, which is why the previous one is kept in a variable outside the class.
class SourceToolTest : public FilmAndPrintTools {
protected:
    // The handler goes in after the column is built, so it watches the test body and not the
    // building of the tools.
    void SetUp() override {
        FilmAndPrintTools::SetUp();
        forwardedHandler = qInstallMessageHandler(failOnCrossThreadChildren);
    }
    // The previous handler is put back before the column is destroyed, so a later test does not
    // save this one as its own predecessor and forward messages to itself.
    void TearDown() override {
        qInstallMessageHandler(forwardedHandler);
        FilmAndPrintTools::TearDown();
    }

    // The document's source prepared and the queued refills run.
    void prepared() {
        settle();
        // The two passes let queued refills run, including work that handlers in the first pass
        // may have queued in turn.
        QApplication::processEvents();
        QApplication::processEvents();
    }
};

TEST_F(SourceToolTest, ProfilesOfRawAndRasterImagesAndAnEmbeddedOne) {
    SourceTool& tool = *column->source;
    EXPECT_EQ(tool.toolName(), "Source Tool");
    EXPECT_EQ(tool.header()->titleLabel->text(), "Source");
    // The source tool has a lock where the other tools have an on/off switch, so its body is
    // enabled even before an image is open.
    EXPECT_FALSE(tool.header()->onOffSwitch->isVisible());
    EXPECT_TRUE(tool.header()->lockButton->isVisible());
    EXPECT_TRUE(tool.body()->isEnabled());
    ComboBox& profiles = *tool.profileCombo()->comboBox();
    EXPECT_EQ(profiles.count(), 0);

    const auto names = [] {
        std::vector<std::string> list = IccManager::instance().profileNames();
        return list;
    };
    // A raw document: the first entry, disabled.
    const std::string dng = (folder() / "raw.dng").string();
    ASSERT_TRUE(fixtures::writeBayerDng(dng));
    // Earlier documents are cleared so that the file opened next is the current one.
    session().clearDocuments();
    session().openImages({dng}, "");
    prepared();
    // The raw image adds no entry of its own: the list holds exactly the names the profile manager
    // knows.
    EXPECT_EQ(itemIds(profiles), names());
    EXPECT_EQ(profiles.currentIndex(), 0);
    EXPECT_FALSE(tool.profileCombo()->isEnabled());

    // A raster document with an embedded profile that is not built in: after its source is
    // prepared the list holds it before the built-in ones, selected.
    const std::string description = "Lumivant Test Wide RGB";
    cmsCIExyY white = {0.3127, 0.3290, 1.0};
    cmsCIExyYTRIPLE primaries = {{0.70, 0.29, 1.0}, {0.16, 0.80, 1.0}, {0.13, 0.04, 1.0}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    // All three channels share one curve, so it is freed once, and only after the profile has been
    // created from it.
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    const std::vector<std::uint8_t> icc = describedProfileBytes(cmsCreateRGBProfile(&white, &primaries, curves), description);
    cmsFreeToneCurve(gamma);
    const auto jpeg = folder() / "embedded.jpg";
    writeWithProfile(jpeg, makeGradient(600, 400, CV_8U), icc);
    session().clearDocuments();
    session().openImages({jpeg.string()}, "");
    prepared();
    const std::vector<std::string> listed = itemIds(profiles);
    // Gives the position of a name in the list as it was read just above, or listed.size() when
    // the name is absent. That is why the next line compares the result with the size before using
    // it.
    const auto at = [&](const std::string& name) { return std::find(listed.begin(), listed.end(), name) - listed.begin(); };
    ASSERT_LT(at(description), qsizetype(listed.size()));
    EXPECT_LT(at(description), at("sRGB IEC61966-2.1"));
    EXPECT_EQ(profiles.currentText().toStdString(), description);
    EXPECT_TRUE(tool.profileCombo()->isEnabled());

    // Choosing a profile prepares the source again with it.
    published.clear();
    activate(profiles, int(at("sRGB IEC61966-2.1")));
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published.back().change_kind, change_kind::source);
    EXPECT_EQ(current().editSettings.source.icc_profile, "sRGB IEC61966-2.1");
    // The choice is stored at once, but the source is prepared again afterwards. The combo is read
    // only after that, to show that the refill keeps the chosen profile selected.
    prepared();
    EXPECT_EQ(profiles.currentText(), "sRGB IEC61966-2.1");
}

// The source and developer tools both write to the input stage, so a commit or reset from one must
// leave the other's fields alone. The second half covers the lock, which guards the image's input
// against presets.
TEST_F(SourceToolTest, CommitsKeepTheDeveloperResetAndLock) {
    openWithEdit("source.jpg", switchedOnEdit());
    SourceTool& tool = *column->source;
    typeValue(*sliderOf(*column->developer, "Contrast Boost"), 40);
    typeValue(*sliderOf(tool, "Tint Comp."), -25);
    EXPECT_FLOAT_EQ(stored().input.developer.contrast.value, 40) << "the developer's edit survives";
    EXPECT_FLOAT_EQ(stored().input.wb.tint.value, -25);

    QTest::mouseClick(tool.defringeBox(), Qt::LeftButton);
    EXPECT_TRUE(stored().input.ca_reduction.enabled);
    typeValue(*sliderOf(tool, "Exposure Comp."), 1.5f);
    typeValue(*sliderOf(tool, "Defringe Radius"), 80);
    // Copied before the reset, so it can be compared with the profile stored afterwards.
    const std::string profile = current().editSettings.source.icc_profile;
    tool.header()->resetButton->click();
    // The typed -25, 1.5 and 80 are all gone, while the defringe box and the colour profile are
    // not part of the reset.
    EXPECT_EQ(valuesOf(tool), (std::vector<float>{0, 0, 0, 50, 50}));
    EXPECT_TRUE(stored().input.ca_reduction.enabled) << "the box is kept";
    EXPECT_FLOAT_EQ(stored().input.camera.exposure.compensation, 0);
    EXPECT_FLOAT_EQ(stored().input.developer.contrast.value, 40);
    EXPECT_EQ(current().editSettings.source.icc_profile, profile);

    // The lock publishes nothing; with it on a preset keeps the image's input.
    typeValue(*sliderOf(tool, "Temperature Comp."), 30);
    published.clear();
    QTest::mouseClick(tool.header()->lockButton, Qt::LeftButton);
    EXPECT_TRUE(published.empty());
    // The lock is held in the interface state, not in the edit, which is why clicking it publishes
    // nothing.
    EXPECT_TRUE(UIStateStore::instance().state().editor.tools.sourceLocked);
    PresetEntry preset;
    preset.state = State::defaults();
    preset.state.input.wb.temperature.value = -60;
    // The same preset is applied twice. With the lock on, the temperature stays at 30 in the edit
    // and on the slider; with it off, both go to -60.
    session().applyPreset(preset);
    EXPECT_FLOAT_EQ(stored().input.wb.temperature.value, 30);
    EXPECT_FLOAT_EQ(sliderOf(tool, "Temperature Comp.")->value(), 30);
    // Besides preparing the second half, this click leaves the shared interface state unlocked for
    // the tests that follow.
    QTest::mouseClick(tool.header()->lockButton, Qt::LeftButton);
    EXPECT_FALSE(UIStateStore::instance().state().editor.tools.sourceLocked);
    session().applyPreset(preset);
    EXPECT_FLOAT_EQ(stored().input.wb.temperature.value, -60);
    EXPECT_FLOAT_EQ(sliderOf(tool, "Temperature Comp.")->value(), -60);
}

// A whole edit that a command applies (a paste, a snapshot, the stored edit) is not the tool's own
// change: the controls show it, and a control moved next keeps the other controls' applied values
// (a stale control would write its old value back over the applied edit).
TEST_F(SourceToolTest, AWholeEditAppliedByACommandShowsInTheControls) {
    // Pairs a label with a two-step action: prepare captures the opened edit and returns the
    // function that later applies it. The split lets the slider move in between.
    struct Case {
        const char* command;
        // Made before the slider moves: the command that brings the opened edit back.
        std::function<std::function<void()>()> prepare;
    };
    const std::vector<Case> cases{
        {"paste", [] {
             commands::copyCurrentEdits();
             return std::function<void()>(commands::pasteToCurrentEdits);
         }},
        {"filmstrip paste", [] {
             commands::copyCurrentEdits();
             return std::function<void()>(commands::pasteFilmstripEdits);
         }},
        {"snapshot to the filmstrip", [] {
             const CatalogRepository& catalog = CatalogRepository::instance();
             const std::string id = catalog.createSnapshot(catalog.getOrCreateEntryId(current().path), "kept",
                                                           current().editSettings);
             EXPECT_FALSE(id.empty());
             // The id is captured by value because the returned function runs after prepare has
             // ended.
             return std::function<void()>([id] { commands::applySnapshotToFilmstrip(id); });
         }},
        {"restore the stored edit", [] { return std::function<void()>(commands::restoreLastSession); }},
    };
    SourceTool& tool = *column->source;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // The distance of c from the start of the vector is its index, so the four cases open
        // applied-0.jpg to applied-3.jpg and do not share an image. It needs c to be a reference
        // into cases.
        openWithEdit(std::string("applied-") + std::to_string(&c - cases.data()) + ".jpg", switchedOnEdit());
        // Must run before the slider moves: it captures the edit while the exposure is still 0,
        // and 0 is what the command has to bring back.
        const std::function<void()> bringBack = c.prepare();
        typeValue(*sliderOf(tool, "Exposure Comp."), 1.5f);
        ASSERT_FLOAT_EQ(stored().input.camera.exposure.compensation, 1.5f);
        bringBack();
        QApplication::processEvents();
        EXPECT_FLOAT_EQ(stored().input.camera.exposure.compensation, 0);
        EXPECT_FLOAT_EQ(sliderOf(tool, "Exposure Comp.")->value(), 0) << "the control keeps the value before";
        // Moves a different slider on purpose. If the exposure control had kept 1.5, this commit
        // would be the one to write it back.
        typeValue(*sliderOf(tool, "Tint Comp."), -25);
        EXPECT_FLOAT_EQ(stored().input.wb.tint.value, -25);
        EXPECT_FLOAT_EQ(stored().input.camera.exposure.compensation, 0) << "the next move wrote the old value back";
    }
}

TEST_F(FilmAndPrintTools, TheFourToolsAreKeptAsAPictureWithARasterImageOpen) {
    openWithEdit("shown.jpg", switchedOnEdit());
    QApplication::processEvents();
    // The colours are read from pixels below, so the fades have to finish first; a half-faded body
    // would give a value in between.
    EXPECT_TRUE(waitForFadesToEnd(column->window));
    const QImage shown = column->window.grab().toImage();
    EXPECT_TRUE(shown.save(QString::fromStdString((outputDir("film-print-tools") / "tools-with-image.png").string())));
    // Switched-on tools show their bodies in the full panel colour.
    for (Tool* tool : std::initializer_list<Tool*>{column->source, column->film, column->print, column->colorHead}) {
        // Takes a point 5 pixels inside the body's corner, in window coordinates. It is used
        // directly as an image position, which fits a grab made at a device pixel ratio of 1.
        const QPoint inBody = tool->body()->mapTo(&column->window, QPoint(5, 5));
        EXPECT_EQ(QColor(shown.pixel(inBody)), QColor(42, 42, 42)) << tool->toolName();
    }
}

} // namespace
