// The editor's presets tool over the real editing session, presets manager (the bundle's branded
// presets and the user's own in the private data home), favourites and command registry: its header
// and body, the category and sort choices, applying and clearing through the presets combo, the
// selection ended by other edits (with the command states following at once), an unchanged list
// left alone, the source lock, presets deleted by hand, unknown stored keys and the like button.
#include "ui/organiser/PresetsTool.h"

#include "app/Settings.h"
#include "commands/CommandKeys.h"
#include "state/presets/PresetsManager.h"
#include "ui/ToolHeader.h"
#include "ui/widgets/ComboBox.h"
#include "ui/widgets/IconButton.h"

#include "CellTestSupport.h"
#include "EditorListsTestSupport.h"
#include "ListsTestSupport.h"
#include "MetaObjectTable.h"
#include "OrganiserTestSupport.h"
#include "SessionTestSupport.h"
#include "support/ConsoleCapture.h"
#include "support/DialogWatcher.h"

#include <QCheckBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <memory>

using namespace lumivant;
using namespace lumivant::test;

namespace {

void publish() { UIStateStore::instance().publish(); }
PresetsManager& presets() { return PresetsManager::instance(); }

QStringList itemTexts(const QComboBox& box) {
    QStringList texts;
    for (int i = 0; i < box.count(); ++i) texts << box.itemText(i);
    return texts;
}

class PresetsToolTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        forgetSavedPresets();
        Settings::instance().favorites.presets.clear();
        ui().workspace = workspaces::editor;
        ui().editor.panels.function = panels::functionPresets;
        ui().editor.selection.presetId.clear();
        ui().editor.selection.presetCategory = "my_presets";
        ui().editor.selection.presetSorting = "name_ascending";
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        window->setFixedWidth(250);
        tool = new PresetsTool(StylingCode::Single);
        tool->init();
        layout->addWidget(tool);
        layout->addStretch();
        window->resize(250, 400);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override {
        window.reset();
        ui().editor.tools.sourceLocked = false;
        ui().workspace = workspaces::browser;
        SessionTest::TearDown();
    }

    // User presets with these captions, each with its own exposure and push; an image open; the
    // combo filled by a publication.
    std::vector<std::string> presetsAndDocument(const std::vector<std::string>& captions) {
        const std::vector<std::string> ids = saveUserPresets(captions);
        session().openImages({writeTestJpeg(folder(), "presets-tool.jpg")}, "");
        publish();
        return ids;
    }

    int applied() const {
        return static_cast<int>(
            std::count_if(published.begin(), published.end(), [](const EditSettings& e) { return e.preset_applied; }));
    }

    // The presets combo's ids after "Select a preset".
    std::vector<std::string> listedIds() const {
        std::vector<std::string> ids;
        for (int i = 1; i < tool->presetsCombo->count(); ++i) ids.push_back(tool->presetsCombo->itemValue(i));
        return ids;
    }

    std::unique_ptr<QWidget> window;
    PresetsTool* tool = nullptr;
};

TEST_F(PresetsToolTest, HeaderAndBodyAreBuiltInTheirOrderAndTheListFillsAtThePublication) {
    ToolHeader& header = *tool->header();
    EXPECT_EQ(header.titleLabel->text(), "Presets");
    EXPECT_EQ(tool->toolName(), "Presets Tool");
    EXPECT_TRUE(tool->isCollapsible());
    EXPECT_FALSE(header.resetButton->isVisible());
    EXPECT_FALSE(header.onOffSwitch->isVisible());
    EXPECT_TRUE(tool->body()->isEnabled());

    // Left to right: like, import, export, add, delete; each bound to its command.
    const struct {
        IconButton* button;
        const char* iconId;
        const char* tooltip;
    } buttons[] = {
        {tool->likeButton, "likeButton", ""},
        {tool->importButton, "importButton", "Import Preset"},
        {tool->exportButton, "exportButton", "Export Preset"},
        {tool->addButton, "addButton", "Create new Preset with current Edits (A)"},
        {tool->deleteButton, "deleteButton", "Delete Preset (Backspace)"},
    };
    int left = header.titleLabel->geometry().right();
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.iconId);
        EXPECT_EQ(b.button->property("iconId").toString(), b.iconId);
        EXPECT_TRUE(b.button->property("iconButton22").toBool());
        EXPECT_EQ(b.button->toolTip(), b.tooltip);
        EXPECT_EQ(b.button->isCheckable(), b.button == tool->likeButton);
        EXPECT_GT(b.button->x(), left);
        left = b.button->x();
    }

    QVBoxLayout& body = *tool->bodyLayout();
    ASSERT_EQ(body.count(), 3);
    EXPECT_EQ(body.itemAt(0)->widget(), tool->categoryCombo);
    EXPECT_EQ(body.itemAt(1)->widget(), tool->sortCombo);
    EXPECT_EQ(body.itemAt(2)->widget(), tool->presetsCombo);
    EXPECT_EQ(tool->presetsCombo->minimumWidth(), 200);
    EXPECT_EQ(tool->presetsCombo->maximumWidth(), 200);
    EXPECT_EQ(itemTexts(*tool->categoryCombo),
              QStringList({QString::fromUtf8("Lumivant\u2122"), "Favorites", "My Presets", "Imported Presets"}));
    EXPECT_EQ(itemTexts(*tool->sortCombo), QStringList({"By Name A-Z", "By Name Z-A", "Newer First", "Older First"}));
    EXPECT_EQ(tool->categoryCombo->currentIndex(), 2) << "the stored category";
    EXPECT_EQ(tool->sortCombo->currentIndex(), 0) << "the stored sort order";
    EXPECT_EQ(tool->presetsCombo->count(), 0) << "filled by the first publication only";

    const std::vector<std::string> ids = presetsAndDocument({"Beta", "Alpha"});
    EXPECT_EQ(itemTexts(*tool->presetsCombo), QStringList({"Select a preset", "Alpha", "Beta"}));
    EXPECT_EQ(listedIds(), (std::vector<std::string>{ids[1], ids[0]}));
    EXPECT_TRUE(tool->presetsCombo->itemData(0).isNull());
    EXPECT_EQ(tool->presetsCombo->currentIndex(), 0);
}

// Each choice writes its key and publishes once; the manager lists again for it and the combo
// follows. An index outside the list is logged and writes the empty key.
TEST_F(PresetsToolTest, CategoryAndSortChoicesWriteTheirKeysAndPublish) {
    const std::vector<std::string> ids = presetsAndDocument({"Alpha", "Beta", "Gamma"});
    Settings::instance().setFavoritePreset(ids[1], true);
    const struct {
        const char* name;
        QComboBox* box;
        int index;
        std::string UIState::Editor::Selection::*field;
        const char* key;
        const char* logged;
        std::vector<std::string> listed;
    } choices[] = {
        {"Z-A", tool->sortCombo, 1, &UIState::Editor::Selection::presetSorting, "name_descending", nullptr,
         {ids[2], ids[1], ids[0]}},
        {"favourites", tool->categoryCombo, 1, &UIState::Editor::Selection::presetCategory, "favorite_presets",
         nullptr, {ids[1]}},
        {"my presets", tool->categoryCombo, 2, &UIState::Editor::Selection::presetCategory, "my_presets", nullptr,
         {ids[2], ids[1], ids[0]}},
        {"bad category", tool->categoryCombo, 4, &UIState::Editor::Selection::presetCategory, "",
         "Category Index is invalid", {}},
        {"bad sort", tool->sortCombo, 7, &UIState::Editor::Selection::presetSorting, "", "Sort Index is invalid", {}},
    };
    for (const auto& c : choices) {
        SCOPED_TRACE(c.name);
        PublicationProbe probe;
        ConsoleCapture console;
        emit c.box->activated(c.index);
        EXPECT_EQ(ui().editor.selection.*c.field, c.key);
        EXPECT_EQ(probe.count, 1);
        if (c.logged) {
            EXPECT_NE(console.text().find(c.logged), std::string::npos) << console.text();
            continue;
        }
        EXPECT_EQ(console.text().find("is invalid"), std::string::npos) << console.text();
        EXPECT_EQ(listedIds(), c.listed);
    }
}

// A preset applies and stays selected through its own publication; the next other edit returns the
// combo to "Select a preset", unchecks like and disables delete and export at once. "Select a
// preset" applies nothing and clears the selection.
TEST_F(PresetsToolTest, ChoosingAPresetAppliesItAndOtherEditsEndTheSelection) {
    const std::vector<std::string> ids = presetsAndDocument({"Alpha", "Beta"});
    Settings::instance().setFavoritePreset(ids[1], true);
    PublicationProbe probe;
    activate(*tool->presetsCombo, 2);
    EXPECT_EQ(applied(), 1);
    EXPECT_EQ(probe.count, 1);
    EXPECT_EQ(ui().editor.selection.presetId, ids[1]);
    EXPECT_FLOAT_EQ(current().editSettings.state.input.camera.exposure.compensation, -0.5f);
    EXPECT_EQ(tool->presetsCombo->currentIndex(), 2) << "the applying publication keeps the choice";
    EXPECT_TRUE(tool->likeButton->isChecked()) << "a favourite";
    EXPECT_TRUE(tool->deleteButton->isEnabled());
    EXPECT_TRUE(tool->exportButton->isEnabled());

    // Another preset applied by the session (a list cell, the filmstrip) keeps the selection.
    session().applyPreset(*presets().findPreset(ids[0]));
    EXPECT_EQ(applied(), 2);
    EXPECT_EQ(tool->presetsCombo->currentIndex(), 2);
    EXPECT_EQ(ui().editor.selection.presetId, ids[1]);

    // A slider of a tool.
    State moved = current().editSettings.state;
    moved.input.camera.exposure.compensation = 0.25f;
    const int publications = probe.count;
    session().setState(moved, true, true);
    EXPECT_EQ(tool->presetsCombo->currentIndex(), 0);
    EXPECT_EQ(ui().editor.selection.presetId, "");
    EXPECT_FALSE(tool->likeButton->isChecked());
    EXPECT_FALSE(tool->deleteButton->isEnabled()) << "delete stayed enabled for a preset no longer selected";
    EXPECT_FALSE(tool->exportButton->isEnabled());
    EXPECT_EQ(probe.count, publications) << "the cleared selection is not published";

    activate(*tool->presetsCombo, 1);
    ASSERT_EQ(applied(), 3);
    const int publicationsBefore = probe.count;
    activate(*tool->presetsCombo, 0);
    EXPECT_EQ(applied(), 3) << "\"Select a preset\" applied something";
    EXPECT_EQ(ui().editor.selection.presetId, "");
    EXPECT_EQ(probe.count, publicationsBefore + 1);
    EXPECT_FALSE(tool->deleteButton->isEnabled());
}

// Publications that leave the manager's list as the combo shows it never touch the combo's model
// (no reset, no row removed or added, no data changed), and the chosen item stays; a new preset
// does rebuild it.
TEST_F(PresetsToolTest, AnEqualListIsNotRebuilt) {
    presetsAndDocument({"Alpha", "Beta", "Gamma"});
    activate(*tool->presetsCombo, 3);
    const QAbstractItemModel* model = tool->presetsCombo->model();
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy removals(model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy insertions(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changes(model, &QAbstractItemModel::dataChanged);
    for (int i = 0; i < 10; ++i) {
        ui().editor.panels.histogram = i % 2 == 0;
        publish();
    }
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(removals.count(), 0);
    EXPECT_EQ(insertions.count(), 0);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(tool->presetsCombo->currentIndex(), 3);

    PresetEntry added;
    added.caption = "Aardvark";
    added.kind = PresetsManager::userKind;
    ASSERT_TRUE(presets().savePreset(added));
    publish();
    EXPECT_GE(removals.count(), 1);
    EXPECT_EQ(itemTexts(*tool->presetsCombo), QStringList({"Select a preset", "Aardvark", "Alpha", "Beta", "Gamma"}));
    EXPECT_EQ(tool->presetsCombo->currentIndex(), 4) << "the selected preset is found again";
}

// A branded preset can be exported but not deleted.
TEST_F(PresetsToolTest, DeleteIsDisabledWhileABrandedPresetIsSelected) {
    presetsAndDocument({"Alpha"});
    emit tool->categoryCombo->activated(0);
    ASSERT_GT(tool->presetsCombo->count(), 1) << "the bundle ships branded presets";
    activate(*tool->presetsCombo, 1);
    EXPECT_TRUE(presets().isBrandedPreset(ui().editor.selection.presetId));
    EXPECT_EQ(applied(), 1);
    EXPECT_FALSE(tool->deleteButton->isEnabled());
    EXPECT_TRUE(tool->exportButton->isEnabled());

    emit tool->categoryCombo->activated(2);
    activate(*tool->presetsCombo, 1);
    EXPECT_TRUE(tool->deleteButton->isEnabled()) << "a user preset";
}

// With the source tool's lock on, the image keeps its input section; the rest is the preset's.
TEST_F(PresetsToolTest, TheSourceLockKeepsTheImagesInput) {
    presetsAndDocument({"Alpha", "Beta"});
    const float before = current().editSettings.state.input.camera.exposure.compensation;
    ASSERT_NE(before, -0.5f);
    ui().editor.tools.sourceLocked = true;
    activate(*tool->presetsCombo, 2);
    EXPECT_EQ(applied(), 1);
    EXPECT_FLOAT_EQ(current().editSettings.state.input.camera.exposure.compensation, before);
    EXPECT_FLOAT_EQ(current().editSettings.state.film.iso_index, 2.0f);

    ui().editor.tools.sourceLocked = false;
    activate(*tool->presetsCombo, 1);
    EXPECT_FLOAT_EQ(current().editSettings.state.input.camera.exposure.compensation, -1.0f);
}

// A preset file deleted by hand stays listed until the manager publishes a list without it. A stored
// category the manager does not list leaves the category combo without a current item until a
// choice writes a valid key.
TEST_F(PresetsToolTest, DeletedPresetsAndUnknownKeys) {
    const std::vector<std::string> ids = presetsAndDocument({"Alpha", "Beta"});
    ASSERT_TRUE(std::filesystem::remove(ids[0]));
    presets().init();
    EXPECT_EQ(listedIds(), ids) << "nothing published yet";
    publish();
    EXPECT_EQ(listedIds(), std::vector<std::string>{ids[1]});

    ui().editor.selection.presetCategory = "no_such_presets";
    tool->setupControls();
    EXPECT_EQ(tool->categoryCombo->currentIndex(), -1);
    publish();
    EXPECT_EQ(tool->categoryCombo->currentIndex(), -1);
    EXPECT_TRUE(listedIds().empty());
    activate(*tool->categoryCombo, 2);
    EXPECT_EQ(ui().editor.selection.presetCategory, "my_presets");
    EXPECT_EQ(tool->categoryCombo->currentIndex(), 2);
    EXPECT_EQ(listedIds(), std::vector<std::string>{ids[1]});
}

// The like button shows whether the selected preset is a favourite: a click toggles the favourite
// through its command; without a selected preset the command refuses and the button stays off.
TEST_F(PresetsToolTest, TheLikeButtonFollowsTheFavourites) {
    const std::vector<std::string> ids = presetsAndDocument({"Alpha"});
    {
        DialogWatcher watcher;
        QTest::mouseClick(tool->likeButton, Qt::LeftButton);
        waitPast(std::chrono::milliseconds(60));
        ASSERT_EQ(watcher.seen().size(), 1u);
        const std::vector<std::string>& labels = watcher.seen()[0].labels;
        EXPECT_NE(std::find(labels.begin(), labels.end(), "Please select a preset to add/remove favorite."),
                  labels.end());
    }
    EXPECT_FALSE(tool->likeButton->isChecked());

    activate(*tool->presetsCombo, 1);
    EXPECT_FALSE(tool->likeButton->isChecked());
    for (const bool favourite : {true, false}) {
        SCOPED_TRACE(favourite);
        QTest::mouseClick(tool->likeButton, Qt::LeftButton);
        waitPast(std::chrono::milliseconds(60));
        EXPECT_EQ(Settings::instance().isFavoritePreset(ids[0]), favourite);
        EXPECT_EQ(tool->likeButton->isChecked(), favourite);
    }
}

// As drawn: each header button shows its icon; the like button's changes when it is checked and
// the delete button's when it is disabled.
TEST_F(PresetsToolTest, TheHeaderButtonsAreDrawnWithTheirStates) {
    const std::vector<std::string> ids = presetsAndDocument({"Alpha"});
    Settings::instance().setFavoritePreset(ids[0], true);
    const auto picture = [&](QWidget* button) { return button->grab().toImage().convertToFormat(QImage::Format_RGB32); };
    const QImage likeOff = picture(tool->likeButton), deleteOff = picture(tool->deleteButton);
    activate(*tool->presetsCombo, 1);
    ASSERT_TRUE(tool->likeButton->isChecked());
    keepScreenshot(*window, "presets_tool_header");
    for (IconButton* button : {tool->likeButton, tool->importButton, tool->exportButton, tool->addButton,
                               tool->deleteButton}) {
        SCOPED_TRACE(button->property("iconId").toString().toStdString());
        const QImage image = picture(button);
        EXPECT_EQ(image.size(), QSize(22, 22) * image.devicePixelRatio());
        int darkest = 255, brightest = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                darkest = std::min(darkest, qGray(image.pixel(x, y)));
                brightest = std::max(brightest, qGray(image.pixel(x, y)));
            }
        EXPECT_GT(brightest - darkest, 40) << "no icon";
    }
    EXPECT_NE(picture(tool->likeButton), likeOff);
    EXPECT_NE(picture(tool->deleteButton), deleteOff);
}

TEST_F(PresetsToolTest, MetaObject) {
    const auto slot = QMetaMethod::Slot;
    const auto priv = QMetaMethod::Private;
    expectMetaObjects({{&PresetsTool::staticMetaObject,
                        "lumivant::PresetsTool",
                        &Tool::staticMetaObject,
                        {{"handle_CategoryCombo_Selected(int)", slot, priv},
                         {"handle_PresetsCombo_Selected(int)", slot, priv},
                         {"handle_SortCombo_Selected(int)", slot, priv}}}});
}

} // namespace
