// The film damage and overscan tools, with the source tool's lock beside them, over the real
// editing session on the OpenCL device and on the tests' private Xvfb. The patch and gate
// repositories are the real ones; the damage profiles are the project's index files with one
// profile added that switches damage off.
#include "profiles/ProfileRepositoryJson.h" // cereal's JSON archive first

#include "app/UIStateNames.h"
#include "app/UIStateStore.h"
#include "overscan/PatchBundle.h"
#include "overscan/PatchCache.h"
#include "profiles/detail/XmpProfileFile.h"
#include "state/Equality.h"
#include "state/presets/PresetEntry.h"
#include "ui/ToolHeader.h"
#include "ui/tools/ExpandTool.h"
#include "ui/tools/FilmDamageTool.h"
#include "ui/tools/OverscanTool.h"
#include "ui/tools/SourceTool.h"
#include "ui/widgets/ComboBox.h"
#include "ui/widgets/NamedComboBox.h"

#include "AdjustmentToolTestSupport.h"
#include "PictureCompare.h"
#include "session/StartedSessionProcess.h"
#include "support/XvfbServer.h"

#include <QCheckBox>
#include <QPushButton>
#include <QScreen>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

using namespace lumivant;
using namespace lumivant::test;

namespace {

namespace fs = std::filesystem;

// Owns the virtual X server for the whole run. There is no TearDown, so the server lives until
// googletest deletes this environment, after the last test has finished with its windows.
class XServer : public ::testing::Environment {
public:
    void SetUp() override {
        // Tall enough for the whole column of tools.
        server = std::make_unique<XvfbServer>("1280x2400x24");
        // A fatal failure here leaves SetUp before the display is switched, and googletest then
        // runs none of the tests.
        ASSERT_TRUE(server->running()) << "Xvfb did not start";
        server->becomeProcessDisplay();
    }
    std::unique_ptr<XvfbServer> server;
};

// A profile of the photo list that switches damage off (the project's profiles all switch it on).
states::FilmDamage switchedOffDamage() {
    // The amount and opacity travel with the switch, so a test that picks this profile can tell a
    // section stored whole (opacity 40) from one where only the switch was turned off.
    states::FilmDamage damage;
    damage.enabled = false;
    damage.total_amount.value = 10;
    damage.opacity.value = 40;
    return damage;
}

// The project's two damage index files beside this program, the photo one with the profile above.
struct DamageIndexFiles : ::testing::Environment {
    // The dirt list is copied as it is. The photo list is read from the project, extended and
    // written out again. Because the source is always the project's file, a second run in the same
    // bundle folder replaces the earlier result and does not add the extra profile twice.
    void SetUp() override {
        const fs::path from(LUMIVANT_PROJECT_DAMAGE_PROFILES_DIR);
        const fs::path to = fs::path(LUMIVANT_TEST_BUNDLE_DIR) / "Contents/Resources/profiles/damage";
        fs::create_directories(to);
        fs::copy_file(from / "index_dirt.json", to / "index_dirt.json", fs::copy_options::overwrite_existing);
        states::detail::FilmDamageProfileList photo;
        std::ifstream in(from / "index_photo_dirt.json");
        // A list that cannot be read ends the set-up here, before anything is written over the
        // photo index beside the program.
        ASSERT_TRUE(states::read_profile_list(photo, in).ok());
        // Appended last, so the profile combo shows it after the project's own profiles.
        photo.profiles.push_back({"Switched Off", "damage-test-off", switchedOffDamage()});
        std::ostringstream text;
        states::write_profile_list(photo, text);
        lumivant::detail::writeFileAtomically((to / "index_photo_dirt.json").string(), text.str());
    }
};

// In this order: the server, the index files, then the application on the server.
const auto* const xServer = ::testing::AddGlobalTestEnvironment(new XServer);
// These variables exist only for the registration their initialisers perform. Variables of one
// source file are initialised from top to bottom and googletest sets environments up in the order
// of registration, so moving a declaration changes the start order. googletest owns the objects
// and deletes them.
const auto* const indexFiles = ::testing::AddGlobalTestEnvironment(new DamageIndexFiles);
const auto* const startedProcess =
    ::testing::AddGlobalTestEnvironment(new StartedSessionProcess("lumivant-damage-overscan-tools-test"));

// Looks a patch up under the hash of its text id, which is the repository's key. An unknown id
// records a failure and gives a default state, so the caller carries on without touching a null
// bundle.
states::PatchState bundled(const std::string& id) {
    const auto& bundle = get_patch_repository()->find(fnv1a_hash(id));
    EXPECT_TRUE(bundle) << id;
    return bundle ? bundle->state() : states::PatchState{};
}



// Searches by id and not by position, so the tests using it do not depend on the order of the
// kinds. The result is a copy: changing it leaves the section alone. With no match the test is
// marked failed and a default state comes back.
states::PatchState patchOf(const states::FilmDamage& damage, const std::string& id) {
    for (const states::PatchState& patch : damage.patches())
        if (patch.id == id) return patch;
    ADD_FAILURE() << "no patch " << id;
    return {};
}

// Compares a stored patch with its bundle by name, switch and six ranged values. The trace adds
// the id to each failure, since callers run this in a loop over the kinds.
void expectBundleValues(const states::PatchState& patch, const std::string& id) {
    SCOPED_TRACE(id);
    const states::PatchState bundle = bundled(id);
    EXPECT_EQ(patch.name, bundle.name);
    EXPECT_EQ(patch.enabled, bundle.enabled);
    // Pointers to members let one loop serve all six values. For each, the value and the upper end
    // of the range are compared; the lower end is not.
    for (auto member : {&states::PatchState::amount, &states::PatchState::scale, &states::PatchState::size_balance,
                        &states::PatchState::negative_balance, &states::PatchState::opacity,
                        &states::PatchState::chromaticity}) {
        EXPECT_FLOAT_EQ((patch.*member).value, (bundle.*member).value);
        EXPECT_FLOAT_EQ((patch.*member).max, (bundle.*member).max);
    }
}

// Finds a control at any depth of the tool's body by its "tag" property. Captions such as "Amount"
// occur once for each damage kind, so only the tag tells those sliders apart. When nothing
// matches, the result is null and the recorded failure does not stop the test, so a caller about
// to use the pointer needs its own ASSERT.
template <class T = QWidget> T* tagged(const Tool& tool, const QString& tag) {
    for (auto* widget : tool.body()->findChildren<T*>())
        if (widget->property("tag").toString() == tag) return widget;
    ADD_FAILURE() << "no control tagged " << tag.toStdString();
    return nullptr;
}

// One window with the four tools stacked as a user would see them; the styling codes mark the
// first, the inner and the last place. The expand tool is there as a neighbour whose state must
// not change when overscan is collapsed. The window is shown only after all tools are in it.
struct Column : ToolColumnWindow {
    Column() {
        source = add<SourceTool>(StylingCode::Top);
        expand = add<ExpandTool>(StylingCode::Middle);
        damage = add<FilmDamageTool>(StylingCode::Middle);
        overscan = add<OverscanTool>(StylingCode::Bottom);
        show();
    }
    SourceTool* source;
    ExpandTool* expand;
    FilmDamageTool* damage;
    OverscanTool* overscan;
};

// Gives each test a fresh column over the session of the base fixture. The column is built after
// the base is set up and destroyed before the base is torn down, so the tools never outlive the
// session they work on.
class DamageAndOverscan : public AdjustmentToolSessionTest {
protected:
    void SetUp() override {
        AdjustmentToolSessionTest::SetUp();
        column = std::make_unique<Column>();
    }
    void TearDown() override {
        column.reset();
        // The lock flags live in a store shared by the whole process, not in the column. Some
        // tests end with a lock still on, and without this the next test would start with locked
        // sections.
        auto& tools = UIStateStore::instance().state().editor.tools;
        tools.sourceLocked = tools.filmDamageLocked = tools.overscanLocked = false;
        AdjustmentToolSessionTest::TearDown();
    }
    // Builds an edit from the defaults with both sections switched on. The change runs last, so a
    // test can override anything, the two switches included.
    static EditSettings edit(const std::function<void(State&)>& change) {
        EditSettings e;
        e.state = State::defaults();
        e.state.film_damage.enabled = e.state.overscan.enabled = true;
        change(e.state);
        return e;
    }
    FilmDamageTool& damage() { return *column->damage; }
    OverscanTool& overscan() { return *column->overscan; }
    static ComboBox& box(NamedComboBox* combo) { return *combo->comboBox(); }

    std::unique_ptr<Column> column;
};

TEST_F(DamageAndOverscan, DamageControlsFollowTheRepositoryInOrderWithTheBundleRangesAndTags) {
    FilmDamageTool& tool = damage();
    EXPECT_EQ(tool.toolName(), "Film Damage Tool");
    EXPECT_EQ(tool.header()->titleLabel->text(), "Film Damage");
    EXPECT_TRUE(tool.header()->lockButton->isVisible());
    // The photo list of the project, not the motion-picture one.
    EXPECT_EQ(itemTexts(*tool.profileCombo()),
              (QStringList{"Custom", "Light Dust", "Dusty Scan", "Old Negative", "Attic Find", "Switched Off"}));

    // Top to bottom: each kind's group in repository order, then the globals and "Refresh".
    QStringList order;
    // Spacers and nested layouts have no widget; the casts then give null and add nothing. The
    // three classes are not derived from one another, so no widget is listed twice, and the combo
    // and the plain spaces are passed over.
    for (int i = 0; i < tool.bodyLayout()->count(); ++i) {
        QWidget* widget = tool.bodyLayout()->itemAt(i)->widget();
        if (auto* box = qobject_cast<QCheckBox*>(widget)) order << box->text();
        if (auto* slider = qobject_cast<SliderTextInput*>(widget)) order << slider->captionLabel()->text();
        if (auto* button = qobject_cast<QPushButton*>(widget)) order << button->text();
    }
    // The same four captions follow each kind's box, so the full list has 3 × (1 + 4) + 4 = 19
    // entries.
    const QStringList group{"Amount", "Scale", "Size Balance", "White-Black"};
    EXPECT_EQ(order, (QStringList{"Dust Enabled"} + group + QStringList{"Hairs Enabled"} + group +
                      QStringList{"Scratches Enabled"} + group +
                      QStringList{"Total Amount", "Global Opacity", "Global Chromaticity", "Refresh"}));

    // The id finds the bundle, while the tags are made from the bundle's display name: "dust"
    // leads to "Dust" and so to "Dust_enabled" and "Dust_size_balance".
    for (const std::string id : {"dust", "hairs", "scratches"}) {
        const states::PatchState bundle = bundled(id);
        const QString name = QString::fromStdString(bundle.name);
        SCOPED_TRACE(bundle.name);
        auto* box = tagged<QCheckBox>(tool, name + "_enabled");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), name + " Enabled");
        // Right to left puts the check mark to the right of its text.
        EXPECT_EQ(box->layoutDirection(), Qt::RightToLeft);
        EXPECT_EQ(box->isChecked(), bundle.enabled);
        const std::pair<const char*, states::RangedValue> sliders[] = {{"_amount", bundle.amount},
                                                                       {"_scale", bundle.scale},
                                                                       {"_size_balance", bundle.size_balance},
                                                                       {"_negative_balance", bundle.negative_balance}};
        for (const auto& [suffix, record] : sliders) {
            SCOPED_TRACE(suffix);
            auto* input = tagged<SliderTextInput>(tool, name + suffix);
            ASSERT_NE(input, nullptr);
            const Slider& slider = *input->slider();
            EXPECT_FLOAT_EQ(slider.minimum(), record.min);
            EXPECT_FLOAT_EQ(slider.maximum(), record.max);
            EXPECT_FLOAT_EQ(slider.defaultValue(), record.value);
            // The zero point of a kind's slider is the lower end of its range, not the default
            // value.
            EXPECT_FLOAT_EQ(slider.zeroValue(), record.min);
            EXPECT_FLOAT_EQ(input->value(), record.value);
        }
    }
    EXPECT_FLOAT_EQ(bundled("scratches").amount.value, 2) << "the kinds differ, so a mixed-up kind shows";
    // Here the zero point (-50) and the default (0) differ, so a slider that confused the two
    // would fail.
    const Slider& total = *sliderOf(tool, "Total Amount")->slider();
    EXPECT_FLOAT_EQ(total.minimum(), -50);
    EXPECT_FLOAT_EQ(total.zeroValue(), -50);
    EXPECT_FLOAT_EQ(total.defaultValue(), 0);
    EXPECT_FALSE(tool.header()->onOffSwitch->isChecked());
}

TEST_F(DamageAndOverscan, AStoredListWithDustOnlyIsCompletedFromTheBundlesWithoutAPublicationOrUndoRecord) {
    const std::string path = writeTestJpeg(folder(), "dust-only.jpg");
    // The stored values are chosen to be lost. Opacity 20, for example, has to come back as the
    // bundle's 100, which shows that the kind already present is refilled too and not only the
    // missing ones added.
    const EditSettings dustOnly = edit([](State& s) {
        states::PatchState dust = bundled("dust");
        dust.amount.value = 90;
        dust.opacity.value = 20;
        s.film_damage.damage_types = {dust};
    });
    const CatalogRepository& catalog = CatalogRepository::instance();
    // The edit goes straight into the catalog, so the session first meets it when it opens the
    // picture. The test needs the publication of that opening, which the other tests do not see in
    // their count after openWithEdit.
    ASSERT_TRUE(catalog.saveEntryEdit(catalog.insertEntry(path), dustOnly));
    session().clearDocuments();
    // Emptied after the old documents are closed, so the count starts with the opening.
    published.clear();
    session().openImages({path}, "");
    settle();

    ASSERT_EQ(published.size(), 1u) << "the opening alone";
    // The published state still has the single stored patch while the current section below has
    // three. The completion therefore came after the publication and did not cause another.
    EXPECT_EQ(published[0].state.film_damage.patchCount(), 1u);
    const states::FilmDamage now = stored().film_damage;
    ASSERT_EQ(now.patchCount(), 3u);
    for (const std::string id : {"dust", "hairs", "scratches"}) expectBundleValues(patchOf(now, id), id);
    EXPECT_EQ(now.patches()[0].id, "dust") << "the present kind keeps its place";
    EXPECT_FALSE(current().modified);
    EXPECT_FALSE(history().canUndo());
    EXPECT_FLOAT_EQ(tagged<SliderTextInput>(damage(), "Dust_amount")->value(), bundled("dust").amount.value);
}

TEST_F(DamageAndOverscan, EverySliderMoveAndEnabledClickJittersFreezesAndRebuildsEachKindFromItsBundle) {
    // The act moves one control and the check looks for its own effect. What each move must do to
    // the whole section is tested once, in the loop below.
    struct Case {
        const char* name;
        std::function<void(FilmDamageTool&)> act;
        std::function<void(const states::FilmDamage&)> check;
    };
    const Case cases[] = {
        {"a kind's slider", [](FilmDamageTool& t) { typeValue(*tagged<SliderTextInput>(t, "Hairs_scale"), 70); },
         [](const states::FilmDamage& d) {
             EXPECT_FLOAT_EQ(patchOf(d, "hairs").scale.value, 70);
             EXPECT_TRUE(patchOf(d, "hairs").enabled);
         }},
        {"a global slider", [](FilmDamageTool& t) { typeValue(*sliderOf(t, "Global Chromaticity"), 35); },
         [](const states::FilmDamage& d) { EXPECT_FLOAT_EQ(d.chromaticity.value, 35); }},
        {"an Enabled box",
         [](FilmDamageTool& t) { QTest::mouseClick(tagged<QCheckBox>(t, "Scratches_enabled"), Qt::LeftButton); },
         [](const states::FilmDamage& d) { EXPECT_FALSE(patchOf(d, "scratches").enabled); }},
    };
    // Numbers the files moved-1.jpg to moved-3.jpg, so every case opens a picture of its own with
    // no edit left from the case before.
    int opened = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fields without a control differ from the bundles; the controls show values of their own.
        openWithEdit("moved-" + std::to_string(++opened) + ".jpg", edit([](State& s) {
                         // Both flags start off, so finding them on afterwards proves that the
                         // move itself set them.
                         s.film_damage.period_jitter = false;
                         s.film_damage.freeze = false;
                         // The loop works on a copy, so each changed patch has to be put back with
                         // setPatch. Opacity 30 and chromaticity 40 have no control for the kind
                         // and must return to the bundle's 100; amount 9 is shown by a slider and
                         // must survive.
                         for (states::PatchState patch : s.film_damage.patches()) {
                             patch.opacity.value = 30;
                             patch.chromaticity.value = 40;
                             patch.amount.value = 9;
                             s.film_damage.setPatch(patch);
                         }
                     }));
        c.act(damage());
        ASSERT_EQ(published.size(), 1u);
        EXPECT_TRUE(published[0].suppress_refresh);
        const states::FilmDamage now = stored().film_damage;
        EXPECT_TRUE(now.period_jitter);
        EXPECT_TRUE(now.freeze);
        c.check(now);
        // All three kinds are checked in every case, because moving one control rebuilds the kinds
        // it does not belong to as well.
        for (const std::string id : {"dust", "hairs", "scratches"}) {
            const states::PatchState patch = patchOf(now, id);
            EXPECT_FLOAT_EQ(patch.opacity.value, 100) << id;
            EXPECT_FLOAT_EQ(patch.chromaticity.value, 100) << id;
            EXPECT_FLOAT_EQ(patch.amount.value, 9) << id << ": the control's value";
        }
    }
}

TEST_F(DamageAndOverscan, RefreshWithUnchangedControlsCommitsAndEmptiesThePatchParameterCache) {
    openWithEdit("refresh.jpg", edit([](State&) {}));
    const states::PatchState dust = bundled("dust");
    const auto& cache = get_patch_params_cache();
    cache->clear(); // of what the device's first renders drew
    // The cache answers with the index under which the parameters were first drawn: asking for 5
    // gives 5, and asking for 6 then still gives 5. After "Refresh" the question for 7 must give
    // 7, which is possible only if the entry is gone.
    ASSERT_EQ(cache->get_index(5, dust, 0), 5u);
    ASSERT_EQ(cache->get_index(6, dust, 0), 5u) << "kept while nothing clears it";
    const State before = stored();

    QTest::mouseClick(damage().refreshButton(), Qt::LeftButton);
    ASSERT_EQ(published.size(), 1u);
    EXPECT_TRUE(published[0].suppress_refresh);
    // The click counts as an edit even though no value moved: the document becomes modified while
    // the damage section still equals the one saved before.
    EXPECT_TRUE(current().modified);
    EXPECT_EQ(cache->get_index(7, dust, 0), 7u) << "drawn anew";
    EXPECT_TRUE(stored().film_damage == before.film_damage);
    EXPECT_TRUE(stored().film_damage.freeze);
}

TEST_F(DamageAndOverscan, ASectionEqualToAProfileShowsOnlyTheComboRefreshAndTheHeader) {
    auto list = states::profile_repository<states::FilmDamage>::instance().listFor(states::ProfileKind::photo);
    ASSERT_TRUE(list.has_value());
    const auto oldNegative = list->findById("damage-old-negative");
    ASSERT_TRUE(oldNegative.has_value());
    // The section is replaced whole, so the profile's own switch takes the place of the one edit()
    // turned on.
    openWithEdit("profile.jpg", edit([&](State& s) { s.film_damage = oldNegative->profile; }));
    FilmDamageTool& tool = damage();
    EXPECT_EQ(tool.profileCombo()->currentText(), "Old Negative");
    EXPECT_FALSE(tool.isCustom());
    // Only direct children are looked at, since the inner parts of a slider or combo would
    // otherwise be judged as controls. Widgets one pixel high are expected to stay with the combo
    // and the button.
    for (QWidget* control : tool.body()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        const bool stays = control == tool.profileCombo() || control == tool.refreshButton() || control->height() == 1;
        EXPECT_EQ(control->isVisible(), stays) << control->metaObject()->className() << " "
                                               << control->property("tag").toString().toStdString();
    }
    EXPECT_TRUE(tool.header()->isVisible());

    // "Custom" shows the controls again and stores the copy unpublished.
    activate(*tool.profileCombo(), 0);
    // Entry 0 is "Custom". Choosing it must not publish, as the picture's values are the same as
    // under the profile.
    EXPECT_TRUE(published.empty());
    EXPECT_TRUE(tagged(tool, "Dust_amount")->isVisible());
    EXPECT_TRUE(sliderOf(tool, "Total Amount")->isVisible());
}

TEST_F(DamageAndOverscan, AProfileThatSwitchesDamageOffAndTheResetThroughTheDefaultProfileThatKeepsTheSwitch) {
    openWithEdit("off.jpg", edit([](State&) {}));
    FilmDamageTool& tool = damage();
    // Damage must be on at the start, or the profile that turns it off would change nothing
    // visible.
    ASSERT_TRUE(tool.header()->onOffSwitch->isChecked());
    chooseText(*tool.profileCombo(), "Switched Off");
    ASSERT_EQ(published.size(), 1u);
    EXPECT_FALSE(stored().film_damage.enabled);
    EXPECT_FLOAT_EQ(stored().film_damage.opacity.value, 40);
    EXPECT_FALSE(tool.header()->onOffSwitch->isChecked());
    EXPECT_FALSE(tool.toolEnabledFlag());

    // The default profile of the photo list, with the switch as it stands (off).
    tool.header()->resetButton->click();
    auto list = states::profile_repository<states::FilmDamage>::instance().listFor(states::ProfileKind::photo);
    ASSERT_TRUE(list.has_value());
    const states::FilmDamage dusty = list->findById(list->default_id)->profile;
    const states::FilmDamage now = stored().film_damage;
    // The project's profiles all have damage on, so a false here can only be the switch kept from
    // before the reset.
    EXPECT_FALSE(now.enabled);
    EXPECT_FALSE(tool.header()->onOffSwitch->isChecked());
    EXPECT_FLOAT_EQ(now.chromaticity.value, dusty.chromaticity.value);
    EXPECT_FLOAT_EQ(patchOf(now, "dust").amount.value, patchOf(dusty, "dust").amount.value);
    // The combo names the default profile although the section's switch is off and the profile's
    // is on.
    EXPECT_EQ(tool.profileCombo()->currentText(), "Dusty Scan");
    // One publication for choosing the profile and one for the reset.
    EXPECT_EQ(published.size(), 2u) << "the reset commits once";

    // Switched on, the reset keeps it on.
    QTest::mouseClick(tool.header()->onOffSwitch, Qt::LeftButton);
    EXPECT_TRUE(stored().film_damage.enabled);
    tool.header()->resetButton->click();
    EXPECT_TRUE(stored().film_damage.enabled);
    EXPECT_TRUE(tool.header()->onOffSwitch->isChecked());
}

TEST_F(DamageAndOverscan, OverscanCombosListTheCatalogueAndCommitEveryChoiceAtOnce) {
    OverscanTool& tool = overscan();
    EXPECT_EQ(tool.header()->titleLabel->text(), "Overscan");
    EXPECT_TRUE(tool.header()->lockButton->isVisible());
    EXPECT_EQ(tool.gateTypeCombo()->width(), 200);
    ComboBox& gates = box(tool.gateTypeCombo());
    // Each entry pairs the text shown with the id kept as the item's data, which is what the
    // section stores. The comparison goes by index, so the order counts.
    const std::vector<std::pair<QString, QString>> catalogue = {
        {"Super 8mm 1.33:1", "film_gates_super_8mm_133"},
        {"Standard 16mm 1.37:1", "film_gates_standard_16mm_137"},
        {"Super 16mm 1.66:1", "film_gates_super_16mm_166"},
        {"Ultra 16mm 1.85:1", "film_gates_ultra_16mm_185"},
        {"Super 35mm 1.37:1", "film_gates_academy_super_35mm_137"},
        {"Widescreen 35mm 1.85:1", "film_gates_widescreen_35mm_185"},
        {"Ultra Panavision 65mm 2.76:1", "film_gates_ultra_panavision_65mm_276"},
    };
    // Fatal, because the loop runs to the combo's count and would read past the end of this list
    // if the combo held more entries.
    ASSERT_EQ(gates.count(), int(catalogue.size()));
    for (int i = 0; i < gates.count(); ++i) {
        EXPECT_EQ(gates.itemText(i), catalogue[i].first);
        EXPECT_EQ(gates.itemData(i).toString(), catalogue[i].second);
    }
    EXPECT_EQ(itemTexts(box(tool.gateShapeCombo())), (QStringList{"Neat Normal", "Neat Sharp", "Neat Rounded", "OFF"}));
    // "OFF" is an ordinary entry with an id of its own, not an empty one.
    EXPECT_EQ(box(tool.gateShapeCombo()).itemData(3).toString(), "film_gate_empty");
    // For perforation and orientation the section stores a number that matches the place in the
    // list: "OFF" is 2 and "Horizontal" is 1. Reordering the entries would change the meaning of
    // stored edits.
    EXPECT_EQ(itemTexts(box(tool.perforationModeCombo())), (QStringList{"Negative", "Positive", "OFF"}));
    EXPECT_EQ(itemTexts(box(tool.filmOrientationCombo())), (QStringList{"Vertical", "Horizontal"}));
    const Slider& exposure = *sliderOf(tool, "Exposure")->slider();
    EXPECT_FLOAT_EQ(exposure.minimum(), -2);
    EXPECT_FLOAT_EQ(exposure.maximum(), 2);
    const Slider& zoom = *sliderOf(tool, "Lens Zoom")->slider();
    EXPECT_FLOAT_EQ(zoom.zeroValue(), 100) << "zero offset = default";
    EXPECT_FLOAT_EQ(sliderOf(tool, "Offset X")->slider()->minimum(), -100);

    // A shape other than the reset's "Neat Normal" lets the first choice below show that changing
    // the gate type keeps the shape.
    openWithEdit("gates.jpg", edit([](State& s) { s.overscan.gate_shape_id = "film_gate_neat_rounded"; }));
    EXPECT_EQ(box(tool.gateShapeCombo()).currentText(), "Neat Rounded");
    struct Choice {
        NamedComboBox* combo;
        const char* text;
        std::function<void(const states::Overscan&)> check;
    };
    const Choice choices[] = {
        {tool.gateTypeCombo(), "Ultra Panavision 65mm 2.76:1",
         [](const states::Overscan& o) {
             EXPECT_EQ(o.id, "film_gates_ultra_panavision_65mm_276");
             EXPECT_EQ(o.gate_shape_id, "film_gate_neat_rounded");
         }},
        {tool.gateShapeCombo(), "Neat Sharp", [](const states::Overscan& o) { EXPECT_EQ(o.gate_shape_id, "film_gate_neat_sharp"); }},
        {tool.perforationModeCombo(), "OFF", [](const states::Overscan& o) { EXPECT_EQ(o.perforation_mode, 2); }},
        {tool.filmOrientationCombo(), "Horizontal", [](const states::Overscan& o) { EXPECT_EQ(o.film_orientation, 1); }},
    };
    // The choices add up on one document. After the loop the combos stand at Ultra Panavision,
    // Neat Sharp, "OFF" and "Horizontal", and the unknown-id part below relies on the first of
    // these. Clearing the publications in each round makes the count belong to one choice.
    for (const Choice& c : choices) {
        SCOPED_TRACE(c.text);
        published.clear();
        chooseText(box(c.combo), c.text);
        ASSERT_EQ(published.size(), 1u) << "committed at once";
        EXPECT_TRUE(published[0].suppress_refresh);
        c.check(stored().overscan);
    }
    EXPECT_EQ(itemTexts(box(tool.gateShapeCombo())), (QStringList{"Neat Normal", "Neat Sharp", "Neat Rounded", "OFF"}));

    // An id the catalogue does not hold leaves the combo where it was; known ids are shown.
    openWithEdit("unknown.jpg", edit([](State& s) {
                     // The gate id is in no entry, so the combo goes on showing Ultra Panavision
                     // from the document before. The mode 7 is already 2 when the tool sees it, so
                     // that combo shows "OFF".
                     s.overscan.id = "film_gates_imax_70mm";
                     s.overscan.perforation_mode = 7;
                     s.overscan.film_orientation = 1;
                 }));
    EXPECT_EQ(gates.currentText(), "Ultra Panavision 65mm 2.76:1");
    EXPECT_EQ(box(tool.perforationModeCombo()).currentText(), "OFF");
    EXPECT_EQ(box(tool.filmOrientationCombo()).currentText(), "Horizontal");
    // A slider keeps the unknown values as stored.
    typeValue(*sliderOf(tool, "Exposure"), 1.5f);
    // The combo shows a different gate from the stored one at this point. Moving the slider must
    // not write the combo's gate back over the id.
    EXPECT_EQ(stored().overscan.id, "film_gates_imax_70mm");
    EXPECT_EQ(stored().overscan.perforation_mode, 2) << "the catalog's reader brings 7 into 0 … 2, as a preset's does";
    EXPECT_FLOAT_EQ(stored().overscan.exposure, 1.5f);
}

TEST_F(DamageAndOverscan, OverscanResetSelectsSuper35AndNeatNormalAndKeepsTheSwitchAndTheLock) {
    // Everything the reset touches starts away from its target: mode 1 to 0, exposure -1 to 0,
    // scale 40 to 0, vertical offset -30 to 0. A field that the reset missed would show.
    openWithEdit("reset.jpg", edit([](State& s) {
                     s.overscan.id = "film_gates_super_8mm_133";
                     s.overscan.gate_shape_id = "film_gate_empty";
                     s.overscan.perforation_mode = 1;
                     s.overscan.film_orientation = 1;
                     s.overscan.exposure = -1;
                     s.overscan.scale.value = 40;
                     s.overscan.offset_y.value = -30;
                     s.overscan.static_gate = false;
                 }));
    OverscanTool& tool = overscan();
    // Locked before the reset, to show that a lock does not hold back the tool's own reset and
    // that the reset does not release the lock.
    QTest::mouseClick(tool.header()->lockButton, Qt::LeftButton);
    tool.header()->resetButton->click();
    const states::Overscan now = stored().overscan;
    EXPECT_EQ(now.id, "film_gates_academy_super_35mm_137");
    EXPECT_EQ(now.gate_shape_id, "film_gate_neat_normal");
    EXPECT_EQ(now.perforation_mode, 0);
    EXPECT_EQ(now.film_orientation, 0);
    EXPECT_FLOAT_EQ(now.exposure, 0);
    EXPECT_FLOAT_EQ(now.scale.value, 0);
    EXPECT_FLOAT_EQ(now.offset_y.value, 0);
    // The switch and the static gate flag are outside the reset: the first stays on from edit(),
    // the second stays off as set above.
    EXPECT_TRUE(now.enabled);
    EXPECT_FALSE(now.static_gate);
    EXPECT_EQ(box(tool.gateTypeCombo()).currentText(), "Super 35mm 1.37:1");
    EXPECT_EQ(box(tool.gateShapeCombo()).currentText(), "Neat Normal");
    EXPECT_EQ(box(tool.perforationModeCombo()).currentText(), "Negative");
    EXPECT_TRUE(tool.header()->onOffSwitch->isChecked());
    EXPECT_TRUE(tool.header()->lockButton->isChecked());
    EXPECT_TRUE(UIStateStore::instance().state().editor.tools.overscanLocked);
}

TEST_F(DamageAndOverscan, CollapsingOverscanLeavesExpandExpandedAndIsSavedUnderItsOwnName) {
    // The map holds only the expand tool's key, so the overscan tool has no saved state at all.
    Settings::instance().ui.editor.tools.open = {{tool_keys::expand, true}};
    OverscanTool& tool = overscan();
    ASSERT_TRUE(tool.isExpanded()) << "an absent key counts as expanded";
    QTest::mouseClick(tool.header(), Qt::LeftButton, {}, QPoint(tool.header()->width() / 2, tool.header()->height() / 2));
    QApplication::processEvents();
    EXPECT_FALSE(tool.body()->isVisible());
    EXPECT_TRUE(column->expand->body()->isVisible());
    // A second settings object loaded from disk shows that the click saved the state and did not
    // only change the copy in memory.
    Settings fromDisk;
    fromDisk.load();
    const auto& open = fromDisk.ui.editor.tools.open;
    // Fatal, because at() throws on a missing key.
    ASSERT_EQ(open.count("Overscan Tool"), 1u);
    EXPECT_FALSE(open.at("Overscan Tool"));
    EXPECT_TRUE(open.at("Expand Tool"));
    EXPECT_TRUE(column->expand->isExpanded());
}

TEST_F(DamageAndOverscan, LockClicksPublishNothingKeepTheSectionsAgainstAPresetAndAnotherDocumentClearsThem) {
    // The values are far from those of the preset below (30 against -60, 20 against -40), so it is
    // plain which side each one came from.
    openWithEdit("locked.jpg", edit([](State& s) {
                     s.input.wb.temperature.value = 30;
                     s.film_damage.total_amount.value = 20;
                     s.overscan.id = "film_gates_super_16mm_166";
                 }));
    const std::vector<Tool*> tools{column->source, column->damage, column->overscan};
    for (Tool* tool : tools) QTest::mouseClick(tool->header()->lockButton, Qt::LeftButton);
    EXPECT_TRUE(published.empty());
    // A reference into the live store and not a copy, so the check after the second document opens
    // sees the flags as they are then.
    const auto& locks = UIStateStore::instance().state().editor.tools;
    EXPECT_TRUE(locks.sourceLocked && locks.filmDamageLocked && locks.overscanLocked);

    PresetEntry preset;
    preset.state = State::defaults();
    preset.state.input.wb.temperature.value = -60;
    preset.state.film_damage.total_amount.value = -40;
    preset.state.overscan.id = "film_gates_super_8mm_133";
    // The vignette belongs to none of the three locks. It must change, or a preset that was not
    // applied at all would pass the checks on the locked sections.
    preset.state.vignette_options.exposure.value = 1;
    session().applyPreset(preset);
    EXPECT_FLOAT_EQ(stored().input.wb.temperature.value, 30);
    EXPECT_FLOAT_EQ(stored().film_damage.total_amount.value, 20);
    EXPECT_EQ(stored().overscan.id, "film_gates_super_16mm_166");
    EXPECT_FLOAT_EQ(stored().vignette_options.exposure.value, 1) << "the unlocked rest comes from the preset";
    // The controls have to agree with the kept sections and not show the preset's values.
    EXPECT_FLOAT_EQ(sliderOf(damage(), "Total Amount")->value(), 20);
    EXPECT_EQ(box(overscan().gateTypeCombo()).currentText(), "Super 16mm 1.66:1");

    // Another document made current clears the three locks; the buttons follow at its refresh.
    openPlain("other.jpg");
    EXPECT_FALSE(locks.sourceLocked || locks.filmDamageLocked || locks.overscanLocked);
    for (Tool* tool : tools) EXPECT_FALSE(tool->header()->lockButton->isChecked()) << tool->toolName();
}

TEST_F(DamageAndOverscan, BothHeadersShowTheLockBetweenResetAndSwitchOnTheScreen) {
    openWithEdit("headers.jpg", edit([](State&) {}));
    // The picture is taken from the screen, so the fades must be over, the window exposed and the
    // last painting given time to reach the server.
    EXPECT_TRUE(waitForFadesToEnd(column->window));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&column->window));
    pumpFor(std::chrono::milliseconds(200));
    QWidget& window = column->window;
    // Window id 0 grabs from the whole screen, so this rectangle in screen coordinates cuts out
    // what is really displayed and not a separate rendering of the widgets.
    const QRect frame = window.geometry();
    const QImage shot =
        window.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage().convertToFormat(
            QImage::Format_RGB32);
    const auto path = outputDir("ui_damage_overscan_tools") / "headers.png";
    // Saved before the checks, so the picture is there to look at when one of them fails.
    shot.save(QString::fromStdString(path.string()));
    std::cout << "screenshot: " << path.string() << std::endl;
    // With equal sizes one pixel of the picture is one unit of the window, which the areas and
    // pixel positions below depend on.
    ASSERT_EQ(shot.size(), frame.size());
    for (Tool* tool : std::initializer_list<Tool*>{column->damage, column->overscan}) {
        SCOPED_TRACE(tool->toolName());
        ToolHeader& header = *tool->header();
        // Turns a widget's rectangle into window coordinates, which are also those of the picture.
        const auto area = [&](QWidget* w) { return QRect(w->mapTo(&window, QPoint(0, 0)), w->size()); };
        // right() is the last column inside a rectangle: a button at 0 that is 22 wide ends at 21,
        // so a neighbour starting at 22 passes. The buttons may touch but not overlap.
        EXPECT_LT(header.resetButton->geometry().right(), header.lockButton->x());
        EXPECT_LT(header.lockButton->geometry().right(), header.onOffSwitch->x());
        EXPECT_LE(differenceFromPicture(shot.copy(area(header.lockButton)), ":/icons/22/lockButton.png"), 2);
        EXPECT_LE(differenceFromPicture(shot.copy(area(header.resetButton)), ":/icons/22/resetButton.png"), 2);
        // The counter-check: the lock must differ from the reset picture by more than the
        // tolerance, or the two matches above would prove nothing.
        EXPECT_GT(differenceFromPicture(shot.copy(area(header.lockButton)), ":/icons/22/resetButton.png"), 2);
    }
    // The spaces between the damage kinds' groups show the panel.
    int spaces = 0;
    for (QWidget* widget : damage().body()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        // The exact class is compared, so only plain QWidget spaces remain; every control is of a
        // derived class.
        if (widget->metaObject() != &QWidget::staticMetaObject || !widget->isVisible()) continue;
        ++spaces;
        const QPoint centre = widget->mapTo(&window, widget->rect().center());
        EXPECT_EQ(QColor(shot.pixel(centre)), QColor(42, 42, 42)) << widget->height() << " px space";
    }
    // Without this count the loop would also pass if it found no space at all.
    EXPECT_EQ(spaces, 4);
}

} // namespace
