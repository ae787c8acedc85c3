// The browser toolbar and the two status bars on the tests' private Xvfb, over the application's
// UI state store, command registry, browser model, metadata cache and editing session on the
// device, connected as start-up connects them. Pictures kept in <build>/test-output/ui_browser_bars.
#include "ui/BrowserStatusBar.h"
#include "ui/EditorStatusBar.h"
#include "ui/toolbars/BrowserToolbar.h"

#include "app/Settings.h"
#include "app/UIStateStore.h"
#include "catalog/BrowserModel.h"
#include "commands/Command.h"
#include "commands/CommandKeys.h"
#include "commands/CommandManager.h"
#include "imaging/ImageDataCache.h"
#include "profiles/CoreAssetsManager.h"
#include "session/Document.h"
#include "session/EditorSession.h"
#include "ui/UpdateCheckAccess.h"
#include "ui/widgets/ButtonRowSwitch.h"
#include "ui/widgets/IconButton.h"

#include "../session/SessionTestSupport.h"
#include "MainWindowXApplication.h"
#include "PictureCompare.h"
#include "XvfbScreens.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <opencv2/imgcodecs.hpp>

#include <filesystem>
#include <fstream>

using namespace lumivant;
using namespace lumivant::test;
namespace fs = std::filesystem;

namespace {

// Registered during static initialization, but GoogleTest calls its SetUp only once the tests are
// run, before the first of them. GoogleTest owns the object and deletes it, so nothing here does.
const auto* const xApplication = ::testing::AddGlobalTestEnvironment(new MainWindowXApplication);

constexpr std::int64_t kMiB = 1 << 20;

// The live state of the process-wide store. Writing to it tells nobody; the bars learn of a change
// only when publish() runs, so the tests write first and publish afterwards.
UIState& ui() { return UIStateStore::instance().uiState(); }
void publish() { UIStateStore::instance().publish(); }
BrowserModel& model() { return BrowserModel::instance(); }

// Buttons are recognised by their "iconId" property, since they carry no object name. If none
// matches, a failure is recorded and the result is nullptr.
IconButton* buttonWithIcon(QWidget& bar, const char* iconId) {
    for (IconButton* button : bar.findChildren<IconButton*>()) {
        if (button->property("iconId").toString() == QLatin1String(iconId)) return button;
    }
    ADD_FAILURE() << "no button " << iconId;
    return nullptr;
}

// The selected look is a style class ending in "On", so this reads the class and not isChecked().
bool isOn(const QPushButton* button) { return button->property("class").toString().endsWith(QLatin1String("On")); }

// The bar's labels in the order it made them.
QLabel* label(QWidget& bar, int index = 0) { return bar.findChildren<QLabel*>().at(index); }

// Until the label shows the text (the refresh runs 10 ms after a publication).
::testing::AssertionResult showsSoon(QLabel* shown, const QString& text) {
    if (pumpUntil([&] { return shown->text() == text; }, std::chrono::seconds(2))) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "shows \"" << shown->text().toStdString() << "\", not \""
                                         << text.toStdString() << "\"";
}

// A window holding the bars one under the other, as a workspace stacks them; the bars stay the
// caller's and leave the window when it goes (a bar the caller deleted first has left already).
struct Column {
    // Adding a bar to the layout makes the window its parent. The stretch at the end takes what is
    // left of the 160 pixels of height, so the bars are stacked from the top.
    explicit Column(std::initializer_list<QWidget*> bars, int width = 1000) {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        for (QWidget* bar : bars) layout->addWidget(bar);
        layout->addStretch();
        window.resize(width, 160);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    ~Column() {
        // A parent deletes its children, and most bars here are local variables, so they must be
        // detached first. A Column is declared after its bars and so destroyed before them. Only
        // direct children are detached, which leaves the labels and buttons inside their bars.
        for (QWidget* bar : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) bar->setParent(nullptr);
    }
    QWidget window;
};

// An update check whose answers the test gives.
struct FakeUpdates {
    FakeUpdates() {
        UpdateCheckAccess access;
        // Keeps the callback a listener registers, so the test can call it whenever it likes. A
        // second listener would replace the first.
        access.onUpdateStateChanged = [this](QObject*, std::function<void(bool)> changed) {
            announce = std::move(changed);
        };
        installUpdateCheckAccess(std::move(access));
    }
    // The installed function captures this object, so it is replaced by an empty access before the
    // object goes.
    ~FakeUpdates() { installUpdateCheckAccess({}); }
    std::function<void(bool)> announce;
};

class BrowserBars : public ::testing::Test {
protected:
    // Runs once, before the first SetUp. Creating the model here lets it fill in its defaults
    // first, so that it does not do so over values a test has just set.
    static void SetUpTestSuite() {
        Settings::instance().settingsLoaded = true; // no first-start favourites or folder
        model();                                    // fills the folder and sort modes
    }

    // The store is a singleton that outlives each test, so what one test leaves behind would reach
    // the next. The fields the tests change are put back here.
    void SetUp() override {
        UIStateStore::instance().ready = true;
        ui().workspace = workspaces::browser;
        ui().browser.panels.function = panels::functionFolders;
        ui().browser.panels.statusBar = true;
        ui().browser.filmPreview = true;
        ui().editor.panels.statusBar = true;
        folder = makeTempDir("browser-bars");
    }

    // A file of exactly `bytes` bytes (its content is never read).
    std::string file(const std::string& name, std::int64_t bytes) {
        const fs::path path = folder / name;
        std::ofstream(path).put('x');
        fs::resize_file(path, static_cast<std::uintmax_t>(bytes));
        return path.string();
    }

    // The browser lists the folder, with the items selected, as its grid does.
    void browse(const std::vector<std::string>& selected) {
        ui().browser.directory.current = folder.string();
        ui().browser.directory.foldersMode = folder_modes::all;
        model().reload();
        model().setSelection(selected); // counts and publishes
    }

    fs::path folder;
};

} // namespace

TEST_F(BrowserBars, ToolbarControlsTheirLooksAndTheirCommands) {
    BrowserToolbar toolbar;
    auto* panelSwitch = toolbar.findChild<ButtonRowSwitch*>();
    ASSERT_NE(panelSwitch, nullptr);
    ASSERT_EQ(panelSwitch->items().size(), 2u);
    QPushButton* folders = panelSwitch->buttonForValue(panels::functionFolders);
    QPushButton* projects = panelSwitch->buttonForValue(panels::functionProjects);
    EXPECT_EQ(folders->text(), "Folders");
    EXPECT_EQ(projects->text(), "Projects");
    EXPECT_EQ(folders->width(), 116);
    EXPECT_EQ(projects->width(), 116);
    // The switch takes its look from a publication and not from its own construction, although the
    // state already names the Folders panel.
    EXPECT_FALSE(isOn(folders) || isOn(projects)) << "nothing selected before the first publication";

    struct Expected {
        const char* iconId;
        bool checkable;
        const char* styleClass; // empty: none set
        const char* command;
    };
    const Expected expected[] = {
        {"settingsButton", false, "prefsButton", ck::global::ShowSettings},
        {"panelLeftButton", true, "showHidePanelButton", ck::browser::view::FunctionPanel},
        {"filmstripButton", true, "", ck::browser::view::SwitchStatusBar},
        {"shareButton", false, "", ck::browser::BatchExport_BrowserSelection_OrContext},
        {"previewButton", true, "previewOriginalButton", ck::browser::grid::ShowEditHistory},
    };
    // Together with the loop below this makes the table complete: a button added to the toolbar
    // fails here until it gets a row.
    EXPECT_EQ(toolbar.findChildren<IconButton*>().size(), std::size(expected));
    CommandManager& commands = CommandManager::instance();
    for (const Expected& e : expected) {
        IconButton* button = buttonWithIcon(toolbar, e.iconId);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->property("iconButton44").toBool()) << e.iconId;
        EXPECT_EQ(button->isCheckable(), e.checkable) << e.iconId;
        // An unset property reads as an empty string, so the rows with "" check that no style
        // class was given.
        EXPECT_EQ(button->property("class").toString().toStdString(), e.styleClass) << e.iconId;
        EXPECT_TRUE(button->objectName().isEmpty()) << e.iconId;
        const std::string tooltip = commands.command(e.command)->tooltip();
        // Only the beginning is compared, which leaves room for text after the command's own
        // tooltip.
        EXPECT_TRUE(button->toolTip().startsWith(QString::fromStdString(tooltip))) << e.iconId;
    }
    EXPECT_TRUE(folders->toolTip().startsWith("Show Folders panel")) << "bound to its command";
    EXPECT_EQ(buttonWithIcon(toolbar, "shareButton")->toolTip(), "Export") << "the export command's tooltip";

    // Left to right: switch, settings, left panel, filmstrip ... share, preview at the right end.
    Column column({&toolbar});
    const auto x = [&](const char* iconId) { return buttonWithIcon(toolbar, iconId)->x(); };
    EXPECT_EQ(panelSwitch->x(), 14);
    // QRect::right() is the last pixel inside the rectangle, x + width - 1, so right() + 1 is the
    // first free pixel. The settings button follows after a gap of 4.
    EXPECT_EQ(x("settingsButton"), panelSwitch->geometry().right() + 1 + 4);
    EXPECT_LT(x("settingsButton"), x("panelLeftButton"));
    EXPECT_LT(x("panelLeftButton"), x("filmstripButton"));
    EXPECT_LT(x("filmstripButton"), x("shareButton"));
    // The window is 1000 wide and the margin 14, so the margin covers pixels 986 to 999 and the
    // button's last pixel is 985.
    EXPECT_EQ(buttonWithIcon(toolbar, "previewButton")->geometry().right(), 1000 - 14 - 1);
    EXPECT_EQ(x("previewButton"), buttonWithIcon(toolbar, "shareButton")->geometry().right() + 1);
}

TEST_F(BrowserBars, SwitchAndLeftPanelButtonFollowTheFunctionPanel) {
    BrowserToolbar toolbar;
    Column column({&toolbar});
    auto* panelSwitch = toolbar.findChild<ButtonRowSwitch*>();
    QPushButton* folders = panelSwitch->buttonForValue(panels::functionFolders);
    QPushButton* projects = panelSwitch->buttonForValue(panels::functionProjects);
    IconButton* leftPanel = buttonWithIcon(toolbar, "panelLeftButton");
    struct Case {
        const char* function;
        bool foldersOn, projectsOn, leftPanelChecked;
    };
    // The state starts at Folders and each case differs from the one before, so a look that stayed
    // behind would show. An empty function means that the left panel is closed: neither side is on
    // and the button is unchecked.
    for (const Case c : {Case{panels::functionProjects, false, true, true}, Case{"", false, false, false},
                         Case{panels::functionFolders, true, false, true}}) {
        ui().browser.panels.function = c.function;
        publish();
        // Read directly after publish(), with no events handled: the toolbar follows within the
        // publication, unlike the status bars, which refresh later.
        EXPECT_EQ(isOn(folders), c.foldersOn) << c.function;
        EXPECT_EQ(isOn(projects), c.projectsOn) << c.function;
        EXPECT_EQ(leftPanel->isChecked(), c.leftPanelChecked) << c.function;
    }

    // A click runs the command, which writes the panel and publishes; the toolbar follows.
    QTest::mouseClick(projects, Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([] { return ui().browser.panels.function == panels::functionProjects; }, std::chrono::seconds(2)));
    EXPECT_TRUE(isOn(projects));
    QTest::mouseClick(leftPanel, Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([] { return ui().browser.panels.function.empty(); }, std::chrono::seconds(2)));
    EXPECT_FALSE(leftPanel->isChecked());
    EXPECT_FALSE(isOn(projects));
}

TEST_F(BrowserBars, PreviewButtonWritesTheFilmPreviewAndPublishes) {
    BrowserToolbar toolbar;
    Column column({&toolbar});
    IconButton* preview = buttonWithIcon(toolbar, "previewButton");
    // Brings the button in line with filmPreview, which SetUp made true, so that the first click
    // turns it off.
    publish();
    ASSERT_TRUE(preview->isChecked());

    std::vector<bool> published;
    // Subscribing delivers nothing by itself: after one click the list holds exactly one value. An
    // entry for the current state would put a true before it.
    const rx::Disposable probe = UIStateStore::instance().uiStateSubject().subscribe(
        [&](const UIState& state) { published.push_back(state.browser.filmPreview); });
    QTest::mouseClick(preview, Qt::LeftButton);
    // No events are handled between the click and this line, so the toolbar itself wrote the
    // value. The left panel button, by contrast, goes through its command.
    EXPECT_FALSE(ui().browser.filmPreview);
    EXPECT_EQ(published, std::vector<bool>{false}) << "published at once, by the toolbar";
    EXPECT_FALSE(preview->isChecked());
    QTest::mouseClick(preview, Qt::LeftButton);
    EXPECT_TRUE(ui().browser.filmPreview);
    EXPECT_EQ(published, (std::vector<bool>{false, true}));

    ui().browser.filmPreview = false; // written elsewhere
    publish();
    EXPECT_FALSE(preview->isChecked());
    // Gives a queued run of the bound command time to happen. If that command also toggled the
    // preview, the value would have flipped by the next line.
    pumpFor(std::chrono::milliseconds(50)); // the bound command's run: it has no action
    EXPECT_FALSE(ui().browser.filmPreview);
}

TEST_F(BrowserBars, FilmstripButtonSwitchesTheStatusBarAndIsNeverSetFromTheState) {
    BrowserToolbar toolbar;
    Column column({&toolbar});
    publish(); // the command states: enabled in the browser
    IconButton* filmstrip = buttonWithIcon(toolbar, "filmstripButton");
    ASSERT_TRUE(filmstrip->isEnabled());
    // The status bar is shown at this point and the button is still unchecked, so its check mark
    // does not mirror the state.
    ASSERT_FALSE(filmstrip->isChecked());

    QTest::mouseClick(filmstrip, Qt::LeftButton);
    // The bar goes from shown to hidden while the button goes from unchecked to checked. The two
    // run opposite ways here because the button only toggles itself.
    ASSERT_TRUE(pumpUntil([] { return !ui().browser.panels.statusBar; }, std::chrono::seconds(2)));
    EXPECT_TRUE(filmstrip->isChecked()) << "Qt's own toggle";
    // The loop ends with the bar hidden, which is the state the next click has to turn back on.
    for (bool statusBar : {true, false}) {
        ui().browser.panels.statusBar = statusBar;
        publish();
        EXPECT_TRUE(filmstrip->isChecked()) << statusBar;
    }
    QTest::mouseClick(filmstrip, Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([] { return ui().browser.panels.statusBar; }, std::chrono::seconds(2)));
    EXPECT_FALSE(filmstrip->isChecked());
}

TEST_F(BrowserBars, UpdateBadgeIsDrawnWhileAnUpdateIsAvailable) {
    // Has to stand before the toolbar, which registers its listener with whatever access is
    // installed at the time. Declared first, it is also destroyed after the toolbar.
    FakeUpdates updates;
    BrowserToolbar toolbar;
    Column column({&toolbar});
    publish();
    ASSERT_TRUE(updates.announce) << "the toolbar listens to the update check";
    IconButton* settings = buttonWithIcon(toolbar, "settingsButton");
    ASSERT_TRUE(settings->isEnabled());
    const auto drawn = [&] {
        const QImage shot = screenshot(column.window, "ui_browser_bars", "toolbar_badge");
        // The button's geometry is relative to the toolbar. It also fits the picture of the window
        // because the toolbar is the top bar of a column without margins, so both start at the
        // same corner.
        return shot.copy(settings->geometry());
    };
    const QImage plain = drawn();
    EXPECT_LE(differenceFromPicture(plain, ":/icons/44/settingsButton.png"), 2);

    // Calls the toolbar's listener directly, so the property is set by the next line. Qt does not
    // re-evaluate style rules by itself when a property changes; the picture shows whether the new
    // look was applied.
    updates.announce(true);
    EXPECT_TRUE(settings->property("updateAvailable").toBool());
    EXPECT_LE(differenceFromPicture(drawn(), ":/icons/44/settingsButton_badge.png"), 2) << "polished again";
    updates.announce(false);
    EXPECT_FALSE(settings->property("updateAvailable").toBool());
    EXPECT_EQ(drawn(), plain) << "the badge is gone";
}

// Sizes count in whole MiB per file; the texts are those of the model's statistics.
TEST_F(BrowserBars, BrowserStatusBarCountsFilesAndWholeMebibytes) {
    BrowserStatusBar bar;
    Column column({&bar});
    QLabel* text = label(bar);

    browse({});
    EXPECT_TRUE(showsSoon(text, "No items"));

    const std::string small = file("small.jpg", kMiB - 1);
    browse({});
    EXPECT_TRUE(showsSoon(text, "1 items total (0 MB)")) << "1,048,575 bytes count 0 MB";
    // Removed so that the listings below hold exactly the three files that follow.
    fs::remove(small);

    // Each file is 1.5 MiB. Adding the bytes first would give 4.5 and so 4 MB; rounding each file
    // down first gives 1 + 1 + 1 = 3.
    const std::string a = file("a.jpg", kMiB * 3 / 2), b = file("b.png", kMiB * 3 / 2), c = file("c.tif", kMiB * 3 / 2);
    struct Case {
        std::vector<std::string> selected;
        const char* text;
    };
    // The selection chooses the form of the text: none gives the total, exactly one gives that
    // file's name and size, and two or more give both counts, even when everything is selected.
    for (const Case& k : {Case{{}, "3 items total (3 MB)"},             // not 4: 1 + 1 + 1
                          Case{{a, c}, "3 items (3 MB), 2 selected (2 MB)"},
                          Case{{b}, "b.png (1 MB)"},                    // not in the metadata cache
                          Case{{a, b, c}, "3 items (3 MB), 3 selected (3 MB)"}}) {
        browse(k.selected);
        EXPECT_TRUE(showsSoon(text, k.text));
    }
}

TEST_F(BrowserBars, ExposureFactsComeOnlyFromTheMetadataCache) {
    BrowserStatusBar bar;
    Column column({&bar});
    QLabel* text = label(bar);
    const std::string path = file("shot.jpg", 2 * kMiB);
    struct Case {
        ImageMetadata metadata;
        const char* text;
    };
    // An ISO of 0 and empty strings mean that the fact is unknown. Such a fact is left out
    // together with its spacing, so no gap or label without a value remains.
    const Case cases[] = {
        {{.iso = 400, .fNumber = "f/2.8", .exposureTime = "1/250"}, "shot.jpg (2 MB)  ISO400  1/250  f/2.8"},
        {{.iso = 0, .fNumber = "f/2.8", .exposureTime = "1/250"}, "shot.jpg (2 MB)  1/250  f/2.8"},
        {{.iso = 100, .fNumber = "f/8", .exposureTime = ""}, "shot.jpg (2 MB)  ISO100  f/8"},
        {{.iso = 0, .fNumber = "", .exposureTime = ""}, "shot.jpg (2 MB)"},
    };
    for (const Case& c : cases) {
        // put() replaces the entry for the same path, and browsing again publishes, which makes
        // the bar read the cache anew.
        ImageDataCache::instance().put(path, {.width = 10, .height = 10, .metadata = c.metadata});
        browse({path});
        EXPECT_TRUE(showsSoon(text, c.text));
    }
    ImageDataCache::instance().remove(path);
    browse({path});
    EXPECT_TRUE(showsSoon(text, "shot.jpg (2 MB)")) << "the bar never reads the file's metadata";
}

TEST_F(BrowserBars, FileNamesAreShownAsWrittenNotAsMarkup) {
    BrowserStatusBar bar;
    Column column({&bar});
    QLabel* text = label(bar);
    // The name begins like a tag, which QLabel's automatic text format would take for rich text.
    // Its 10 bytes count as 0 MB.
    const std::string path = file("<b>x.jpg", 10);
    browse({path});
    const QString expected = "<b>x.jpg (0 MB)";
    ASSERT_TRUE(showsSoon(text, expected));
    QApplication::processEvents();
    // Shown as markup, "<b>" would vanish and the rest turn bold; as written it takes its full width.
    EXPECT_GE(text->sizeHint().width(), text->fontMetrics().horizontalAdvance(expected));
    screenshot(column.window, "ui_browser_bars", "browser_status_markup_name");
}

TEST_F(BrowserBars, BrowserStatusBarRefreshesAfterThePublicationOnlyInTheBrowser) {
    // Held by pointer so that the test can delete the bar before the column at the end. A deleted
    // widget leaves its parent by itself, so the column then finds nothing to detach.
    auto bar = std::make_unique<BrowserStatusBar>();
    Column column({bar.get()});
    QLabel* text = label(*bar);
    const std::string a = file("a.jpg", 5 * kMiB);
    browse({});
    ASSERT_TRUE(showsSoon(text, "1 items total (5 MB)"));

    model().setSelection({a});
    // setSelection() publishes before it returns, yet the label still has the old text: the
    // publication only schedules the refresh.
    EXPECT_EQ(text->text(), "1 items total (5 MB)") << "not during the publication";
    EXPECT_TRUE(showsSoon(text, "a.jpg (5 MB)"));

    // The workspace changes before the selection, so the publication caused by clearSelection()
    // already finds the editor active. The 60 ms wait is well past the 10 ms delay, so a refresh
    // that was going to happen would have happened.
    ui().workspace = workspaces::editor;
    model().clearSelection();
    pumpFor(std::chrono::milliseconds(60));
    EXPECT_EQ(text->text(), "a.jpg (5 MB)") << "kept outside the browser";
    ui().workspace = workspaces::browser;
    publish();
    EXPECT_TRUE(showsSoon(text, "1 items total (5 MB)"));

    // Hiding and emptying happen within the publication itself, without the delay. The wait
    // afterwards shows that no scheduled refresh fills the label of the hidden bar again.
    ui().browser.panels.statusBar = false;
    publish();
    EXPECT_FALSE(bar->isVisible());
    EXPECT_TRUE(text->text().isEmpty()) << "a hidden bar keeps an empty label";
    pumpFor(std::chrono::milliseconds(60));
    EXPECT_TRUE(text->text().isEmpty());
    ui().browser.panels.statusBar = true;
    publish();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(showsSoon(text, "1 items total (5 MB)"));

    // This publication schedules a refresh and the bar is deleted before it is due. Handling
    // events past that time checks that the refresh is dropped along with the bar.
    publish();
    bar.reset(); // before its refresh is due
    pumpFor(std::chrono::milliseconds(60));
}

TEST_F(BrowserBars, CloseButtonsHideTheirBars) {
    BrowserStatusBar browserBar;
    EditorStatusBar editorBar;
    Column column({&browserBar, &editorBar});
    // Brings both bars in line with the state before the counting starts, so that only the clicks
    // are counted.
    publish();
    int publications = 0;
    const rx::Disposable probe =
        UIStateStore::instance().uiStateSubject().subscribe([&](const UIState&) { ++publications; });

    // A close button writes only its own bar's flag and publishes once. The bar is already hidden
    // when the click returns, because it follows the flag during that publication.
    QTest::mouseClick(buttonWithIcon(browserBar, "closeButton"), Qt::LeftButton);
    EXPECT_FALSE(ui().browser.panels.statusBar);
    EXPECT_TRUE(ui().editor.panels.statusBar);
    EXPECT_EQ(publications, 1);
    EXPECT_FALSE(browserBar.isVisible());
    EXPECT_TRUE(editorBar.isVisible());

    QTest::mouseClick(buttonWithIcon(editorBar, "closeButton"), Qt::LeftButton);
    EXPECT_FALSE(ui().editor.panels.statusBar);
    EXPECT_EQ(publications, 2);
    EXPECT_FALSE(editorBar.isVisible());
}

TEST_F(BrowserBars, ToolbarAndBrowserStatusBarOnScreen) {
    BrowserToolbar toolbar;
    BrowserStatusBar bar;
    const std::string a = file("a.jpg", 3 * kMiB);
    file("b.jpg", 2 * kMiB);
    Column column({&toolbar, &bar}, 900);
    browse({a});
    ASSERT_TRUE(showsSoon(label(bar), "a.jpg (3 MB)"));
    const QImage shot = screenshot(column.window, "ui_browser_bars", "browser_toolbar_and_status_bar");
    ASSERT_EQ(shot.width(), 900);
    auto* panelSwitch = toolbar.findChild<ButtonRowSwitch*>();
    const auto centre = [&](const char* value) {
        const QPushButton* button = panelSwitch->buttonForValue(value);
        // The picture is of the whole window, so the button's centre is converted to window
        // coordinates before the pixel is read.
        return QColor(shot.pixel(button->mapTo(&column.window, button->rect().center())));
    };
    EXPECT_NE(centre(panels::functionFolders), centre(panels::functionProjects)) << "the selected side is drawn on";

    // The label's text is drawn: pixels of another colour than the bar's background.
    const QRect textArea = label(bar)->geometry().translated(bar.pos());
    int inked = 0;
    // The background colour is taken from the middle of the bar, and each pixel of the label's
    // area that differs from it counts as ink. Asking for more than 20 keeps a few stray pixels
    // from passing as text.
    const QRgb background = shot.pixel(bar.x() + bar.width() / 2, bar.y() + bar.height() / 2);
    for (int y = textArea.top(); y <= textArea.bottom(); ++y)
        for (int x = textArea.left(); x <= textArea.right(); ++x) inked += shot.pixel(x, y) != background;
    EXPECT_GT(inked, 20);
}

// Counts the events that restyle, lay out or repaint the widgets it watches while it lives.
class LookEvents : public QObject {
public:
    explicit LookEvents(std::initializer_list<QWidget*> bars) {
        // findChildren returns what is inside the bars and not the bars themselves, so the count
        // covers their labels, buttons and other inner widgets.
        for (QWidget* bar : bars) watched.append(bar->findChildren<QWidget*>());
        for (QWidget* widget : watched) widget->installEventFilter(this);
    }
    ~LookEvents() override {
        // Touches every watched widget, so the widgets must still exist: declare this object after
        // the bars it watches.
        for (QWidget* widget : watched) widget->removeEventFilter(this);
    }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::StyleChange:
        case QEvent::LayoutRequest:
        case QEvent::Paint:
            ++count;
            break;
        default:
            break;
        }
        // Returning false passes the event on, so watching changes nothing in how the widgets
        // behave.
        return false;
    }

private:
    QList<QWidget*> watched;
};

// Five publications, each with the refreshes it schedules.
void publishFiveTimes() {
    for (int i = 0; i < 5; ++i) {
        publish();
        pumpFor(std::chrono::milliseconds(30));
    }
}

// Every publication reaches the bars; one that changes nothing they show must not redraw them.
TEST_F(BrowserBars, UnchangedPublicationsLeaveTheBarsAsTheyAre) {
    BrowserToolbar toolbar;
    BrowserStatusBar browserBar;
    EditorStatusBar editorBar;
    Column column({&toolbar, &browserBar, &editorBar});
    browse({file("a.jpg", 2 * kMiB)});
    ASSERT_TRUE(showsSoon(label(browserBar), "a.jpg (2 MB)"));
    // Showing the window and setting the first texts cause layout and paint events of their own.
    // They are let through before the counting starts.
    pumpFor(std::chrono::milliseconds(100));

    LookEvents events({&toolbar, &browserBar, &editorBar});
    publishFiveTimes();
    EXPECT_EQ(events.count, 0);
}

// The editor's bar over the real session: the document's prepared size, depth, cached exposure
// facts and film caption.
class EditorBar : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        ui().workspace = workspaces::editor;
        ui().editor.panels.statusBar = true;
    }
    void TearDown() override {
        // The UI state is shared by the whole process, so the browser workspace is put back for
        // the tests that follow.
        ui().workspace = workspaces::browser;
        SessionTest::TearDown();
    }

    // Opens the image and waits until its source is prepared.
    void open(const std::string& path) {
        session().openImages({path}, "");
        ASSERT_TRUE(pumpUntil([] {
            return session().hasDocument() && current().renderer->preparedSize().height != 0;
        })) << "never prepared";
        settle();
    }
};

TEST_F(EditorBar, DescribesTheCurrentImageAndItsFilm) {
    EditorStatusBar bar;
    Column column({&bar});
    // The bar makes the image label first and the film label second, and the indices rely on that
    // order.
    QLabel* image = label(bar, 0);
    QLabel* film = label(bar, 1);
    EXPECT_GT(film->x(), image->geometry().right()) << "the caption stands at the right";
    EXPECT_LT(film->geometry().right(), buttonWithIcon(bar, "closeButton")->x());

    const std::string jpeg = writeTestJpeg(folder(), "frame.jpg", 96, 64);
    // OpenCV takes rows before columns, so this picture is 30 wide and 40 high, and the bar is
    // expected to show 30x40. CV_16UC3 makes imwrite store 16 bits per channel in the PNG.
    cv::Mat deep(40, 30, CV_16UC3, cv::Scalar(9000, 30000, 60000));
    const std::string png = (folder() / "deep.png").string();
    ASSERT_TRUE(cv::imwrite(png, deep));
    // The depth is the prepared image's: a 16-bit file stays 16-bit only when 16-bit processing is preferred.
    ThreadSafeValue<bool>& prefer16Bit = Settings::instance().system.prefer16BitProcessing;
    struct Case {
        std::string path;
        bool prefer16Bit;
        const char* text;
    };
    // The JPEG stays RGB8 even when 16 bits are preferred, since it holds only 8. The PNG comes
    // twice, so the setting alone decides between RGB8 and RGB16.
    for (const Case& c : {Case{jpeg, true, "frame.jpg  RGB8  96x64"}, Case{png, false, "deep.png  RGB8  30x40"},
                          Case{png, true, "deep.png  RGB16  30x40"}}) {
        // The preference takes effect when the source is prepared, so it is set before opening.
        // The documents are cleared so that the same PNG is opened afresh with the new value.
        prefer16Bit = c.prefer16Bit;
        session().clearDocuments();
        open(c.path);
        publish();
        EXPECT_TRUE(showsSoon(image, c.text));
    }
    // Changes nothing for the open document, which is already prepared: the next text still says
    // RGB16.
    prefer16Bit = false;

    // The entry has no width or height, yet the text keeps 30x40, because size and depth come from
    // the document and only the exposure facts from the cache. The empty exposure time is left
    // out.
    ImageDataCache::instance().put(png, {.metadata = {.iso = 800, .fNumber = "f/4", .exposureTime = ""}});
    publish();
    EXPECT_TRUE(showsSoon(image, "deep.png  RGB16  30x40  ISO800  f/4"));
    // The cache is shared by the whole process, so the entry is taken out again once it has been
    // shown.
    ImageDataCache::instance().remove(png);

    const auto films = CoreAssetsManager::instance().filmProfilesOfType("All Films");
    ASSERT_FALSE(films.empty());
    // Starts from the document's own film section, so that only the profile id and the enabled
    // flag differ from what it had.
    states::FilmProfile section = current().editSettings.state.film;
    section.profile.id = films.front().first;
    struct FilmCase {
        bool enabled;
        QString caption;
    };
    for (const FilmCase& f : {FilmCase{true, QString::fromStdString(films.front().second)}, FilmCase{false, QString()}}) {
        section.enabled = f.enabled;
        session().setFilmProfile(section, false, true); // stored only
        // A marker no refresh would produce. For the disabled film the expected caption is empty,
        // and this way an empty label proves that the bar wrote it.
        film->setText("stale");
        publish();
        EXPECT_TRUE(showsSoon(film, f.caption)) << f.enabled;
        if (f.enabled) screenshot(column.window, "ui_browser_bars", "editor_status_bar");
    }
    section.enabled = true;
    // An enabled film whose id has no entry in the catalogue has no name to show, so the caption
    // is empty.
    section.profile.id = "not-in-the-catalogue";
    session().setFilmProfile(section, false, true);
    publish();
    EXPECT_TRUE(showsSoon(film, QString()));

    pumpFor(std::chrono::milliseconds(100));
    LookEvents events({&bar});
    publishFiveTimes();
    EXPECT_EQ(events.count, 0) << "texts that stay are not set again";
}

TEST_F(EditorBar, KeepsItsTextsInTheBrowserWorkspace) {
    EditorStatusBar bar;
    Column column({&bar});
    QLabel* image = label(bar, 0);
    // The two pictures have their sides swapped, so the size as well as the name tells which of
    // them the bar describes.
    const std::string first = writeTestJpeg(folder(), "first.jpg", 50, 20);
    const std::string second = writeTestJpeg(folder(), "second.jpg", 20, 50);
    open(first);
    publish();
    ASSERT_TRUE(showsSoon(image, "first.jpg  RGB8  50x20"));

    // The workspace changes before the documents do, so everything published while the second
    // image opens already finds the browser active and leaves the bar alone.
    ui().workspace = workspaces::browser;
    session().clearDocuments();
    open(second);
    publish();
    pumpFor(std::chrono::milliseconds(60));
    EXPECT_EQ(image->text(), "first.jpg  RGB8  50x20");

    ui().workspace = workspaces::editor;
    publish();
    EXPECT_TRUE(showsSoon(image, "second.jpg  RGB8  20x50")) << "refreshed at the next publication";

    // The editor is active here, so the bar does take part in this publication. With no document
    // to describe it keeps the last text instead of emptying it.
    session().clearDocuments();
    publish();
    pumpFor(std::chrono::milliseconds(60));
    EXPECT_EQ(image->text(), "second.jpg  RGB8  20x50") << "without a document nothing changes";
}
