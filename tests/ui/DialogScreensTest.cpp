// The toast, the message boxes, the small dialogs, every page of the preferences and the export
// dialogs on a real X server (the tests' private Xvfb), styled by the shipped sheet. Each picture is
// kept in <build>/test-output/ui_dialog_screens; colours are read from the screen, places from the widgets.
#include "ui/BatchProgressDialog.h"
#include "ui/BatchSettingsDialog.h"
#include "ui/Dialogs.h"
#include "ui/MetadataDialog.h"
#include "ui/Notification.h"
#include "ui/PresetInfoDialog.h"
#include "ui/SettingsDialog.h"
#include "ui/SettingsPages.h"
#include "ui/StringEditDialog.h"

#include "app/Paths.h"
#include "app/Settings.h"
#include "session/DeviceManager.h"
#include "ui/widgets/ComboBox.h"

#include "../session/BatchTestSupport.h"
#include "ControlsTestSupport.h"
#include "PictureCompare.h"
#include "support/TestEnvironment.h"
#include "support/XvfbServer.h"

#include <QCheckBox>
#include <QCursor>
#include <QDir>
#include <QGroupBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <iostream>
#include <memory>

using namespace lumivant;
using lumivant::test::nearest;

namespace {

// One X server and one styled application for the whole test program (Qt keeps its platform).
class XApplication : public ::testing::Environment {
public:
    // Qt connects to its display when the application object is constructed, so the server has to
    // be running and be the process's display before controlsApplication() is called. If the
    // server did not start, the assertion leaves SetUp before that point.
    void SetUp() override {
        server = std::make_unique<test::XvfbServer>("1280x800x24");
        ASSERT_TRUE(server->running()) << "Xvfb did not start";
        server->becomeProcessDisplay();
        test::controlsApplication();
        // The last pixel of the 1280x800 screen; a button under the pointer could be painted in
        // another colour and miss kButton.
        QCursor::setPos(1279, 799); // no hover look on any control
    }
    // A member, so the server lives as long as the environment, past the end of SetUp.
    std::unique_ptr<test::XvfbServer> server;
};

// Registered during static initialisation, so SetUp runs before the first test. Googletest takes
// ownership of the object, so it must not be deleted here.
const auto* const xApplication = ::testing::AddGlobalTestEnvironment(new XApplication);

// The window as it is on the screen, saved as <name>.png.
QImage screenshot(QWidget& window, const std::string& name) {
    // EXPECT rather than ASSERT, because an ASSERT can't be used in a function that returns a
    // value.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window)) << name;
    // An exposed window may still have paint events pending, above all after a page change in a
    // window already up. qWait turns the event loop meanwhile, so timers of the caller fire in
    // here too.
    QTest::qWait(150); // painted and flushed to the server
    // With no window manager there is no title bar or border, so the frame is the window itself
    // and inWindow() places can be used directly as pixels of the picture.
    const QRect frame = window.frameGeometry();
    // Window 0 is the whole screen, so the picture also holds whatever lies over the window. RGB32
    // has no transparency, which lets the pixels be compared with opaque colours.
    const QImage image = window.screen()
                             ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    const auto path = test::outputDir("ui_dialog_screens") / (name + ".png");
    // A name used twice overwrites the earlier picture.
    image.save(QString::fromStdString(path.string()));
    std::cout << "screenshot: " << path.string() << std::endl;
    return image;
}

// A widget's rectangle in the picture of its window.
QRect inWindow(const QWidget& widget) { return QRect(widget.mapTo(widget.window(), QPoint(0, 0)), widget.size()); }

QColor at(const QImage& image, QPoint p) { return QColor(image.pixel(p)); }

// The dialogs' ground, the bare window beside the toast, and a button's face. They are compared
// exactly, so a change of these colours in the style sheet has to be repeated here.
const QColor kPanel(42, 42, 42), kUnderlay(28, 28, 28), kButton(26, 26, 26);

// Runs `open` (which runs a modal dialog) and takes the dialog's picture once it is up; then
// closes it.
QImage screenshotOfModal(const std::function<void()>& open, const std::string& name) {
    // Stays null if `open` returns without a visible modal dialog; callers assert on that before
    // reading pixels.
    QImage picture;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible() || !picture.isNull()) return;
        // Stopped before the picture is taken: screenshot() turns the event loop, and another tick
        // would enter this handler again.
        poll.stop();
        picture = screenshot(*dialog, name);
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            // 14 px from the left edge at half height, a spot that a longer caption or a narrower
            // button could cover with text.
            const QRect r = inWindow(*button);
            // Its face, left of the caption.
            EXPECT_EQ(at(picture, QPoint(r.left() + 14, r.center().y())), kButton)
                << name << " " << button->text().toStdString();
        }
        // Ends the dialog's own event loop with the rejected result, so `open` returns. This comes
        // last because the dialog may be gone afterwards.
        dialog->done(0);
    });
    // Started before `open`, which blocks; the ticks are delivered by the modal dialog's event
    // loop.
    poll.start();
    open();
    return picture;
}

} // namespace

TEST(DialogScreens, ToastOverTheWindow) {
    QWidget window;
    window.setGeometry(0, 0, 1000, 500);
    window.show();
    auto* toast = new Notification(&window, QStringLiteral("Edits copied to the clipboard"));
    toast->showFor(10000);
    // Returns as soon as the condition holds, so the 20 seconds are spent only when it fails.
    EXPECT_TRUE(QTest::qWaitFor([&] { return toast->windowOpacity() >= 1.0; }, 20000)) << "faded in";
    const QImage picture = screenshot(window, "toast");
    const QRect box = toast->geometry();
    EXPECT_EQ(box.top(), 100);
    // Centred with integer division: a box 301 wide would have its left edge at (1000 - 301) / 2 =
    // 349.
    EXPECT_EQ(box.left(), (1000 - box.width()) / 2);
    // The white border all round, the translucent grey box over the window, white text inside.
    EXPECT_LE(nearest(picture, QRect(box.left(), box.center().y(), 3, 1), Qt::white), 8) << "left border";
    // A strip three pixels deep across the edge, so the check does not depend on which of its
    // pixels the border falls on.
    EXPECT_LE(nearest(picture, QRect(box.center().x(), box.top(), 1, 3), Qt::white), 8) << "top border";
    const QColor fill = at(picture, QPoint(box.left() + 5, box.center().y()));
    // Alpha 200 of 255 is about 0.784, so 50 * 0.784 + 28 * 0.216 gives about 45.
    EXPECT_NEAR(fill.red(), 45, 3) << "rgba(50, 50, 50, 200) over the window's (28, 28, 28)";
    EXPECT_EQ(fill.red(), fill.blue());
    // Drawn in by 10 px on all sides, so the white border can't be taken for the text.
    EXPECT_LE(nearest(picture, box.adjusted(10, 10, -10, -10), Qt::white), 20) << "the text";
    // Ten pixels left of the box the window keeps its own colour, so the toast covers no more than
    // its own width there.
    EXPECT_EQ(at(picture, QPoint(box.left() - 10, box.center().y())), kUnderlay) << "the window beside it";
    delete toast;
}

TEST(DialogScreens, MessageBoxes) {
    // The helper closes the box by rejecting it, so no button is pressed and any answer is
    // discarded.
    const QImage error =
        screenshotOfModal([] { showErrorDialog(QStringLiteral("The file could not be read.")); }, "error-dialog");
    ASSERT_FALSE(error.isNull());
    EXPECT_EQ(at(error, QPoint(error.width() - 4, error.height() - 4)), kPanel);
    const QImage question = screenshotOfModal([] { askFilmProfilesUpdate(); }, "film-profiles-update");
    ASSERT_FALSE(question.isNull());
    EXPECT_EQ(at(question, QPoint(question.width() - 4, question.height() - 4)), kPanel);
}

// The X server gives its keyboard to the dialog while it is shown; with no window manager to hand it
// back, the window the user answered from stayed inactive, and the application ignores hotkeys
// while its main window is not active: Esc after "Update now" closed nothing. Each kind of box.
TEST(DialogScreens, AfterADialogTheWindowTheUserWasInIsActiveAgain) {
    QWidget window;
    window.setGeometry(100, 100, 800, 500);
    window.show();
    window.activateWindow();
    // The starting state of the first case. Later cases start from the activation that the wait at
    // the end of the previous one has confirmed.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 20000)) << "the window took no activation";
    const struct {
        const char* what;
        std::function<void()> open;
    } cases[] = {
        {"the film profiles question", [] { askFilmProfilesUpdate(); }},
        {"a confirmation", [] { askConfirmation(QStringLiteral("Delete?")); }},
        {"a choice", [] { askChoice(QStringLiteral("Which?"), {QStringLiteral("One"), QStringLiteral("Two")}); }},
        {"an error message", [] { showErrorDialog(QStringLiteral("The file could not be read.")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool shownActive = false;
        int polls = 0;
        QTimer answer;
        answer.setInterval(20);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr || !dialog->isVisible()) return;
            shownActive = QApplication::activeWindow() == dialog;
            // Activation can come some ticks after the dialog is visible. The counter grows only
            // while the dialog is inactive, and 1000 ticks of 20 ms make the 20 seconds. Without
            // this limit `open` would block for good; with it, shownActive stays false and fails
            // below.
            if (!shownActive && ++polls < 1000) return; // answered anyway after 20 s
            // Stopped first, so no further tick can click while the dialog is closing.
            answer.stop();
            const QList<QPushButton*> buttons = dialog->findChildren<QPushButton*>();
            ASSERT_FALSE(buttons.isEmpty());
            // A click instead of done(), so the box closes the way it does for a user. Which
            // button is last differs between the boxes, and the answer does not matter here.
            QTest::mouseClick(buttons.back(), Qt::LeftButton);
        });
        answer.start();
        c.open();
        EXPECT_TRUE(shownActive) << "the dialog was not active while shown";
        // The activation arrives as an event from the X server after the dialog has closed, so it
        // is waited for, not read once.
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &window; }, 10000))
            << "the window stays inactive after the dialog";
    }
}

TEST(DialogScreens, MetadataPresetInfoAndOneLineDialogs) {
    // The file name starts with a tag. The checks below look at the ground and the buttons, so how
    // the name is drawn can be seen only in the saved picture.
    MetadataDialog metadata({.make = "Nikon",
                             .model = "Z6",
                             .lens = "50mm f/1.8",
                             .iso = 400,
                             .fNumber = "f/2.8",
                             .exposureTime = "1/250",
                             .focalLength = 50},
                            QStringLiteral("<b>DSC_0001.NEF"), QSize(6000, 4000));
    PresetInfoDialog preset(QStringLiteral("Warm Evening"), QStringLiteral("Ann"));
    StringEditDialog name(QStringLiteral("Project name:"), QStringLiteral("Trip"));
    const std::pair<QDialog*, const char*> dialogs[] = {
        {&metadata, "metadata-dialog"}, {&preset, "preset-info-dialog"}, {&name, "string-edit-dialog"}};
    for (const auto& [dialog, file] : dialogs) {
        dialog->move(40, 40);
        // show() does not block as exec() would, so the picture can be taken straight from the
        // test.
        dialog->show();
        const QImage picture = screenshot(*dialog, file);
        EXPECT_EQ(at(picture, QPoint(picture.width() - 4, picture.height() - 4)), kPanel) << file;
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            const QRect r = inWindow(*button);
            EXPECT_EQ(at(picture, QPoint(r.left() + 14, r.center().y())), kButton) << file;
        }
        // The dialogs share one position and the picture is read from the screen, so one left open
        // could cover the next.
        dialog->hide();
    }
}

TEST(DialogScreens, EveryPreferencesPage) {
    // What the pages show: a shortcut list in the configuration folder, a device, and the
    // Experimental boxes each in a known state.
    QDir().mkpath(QString::fromStdString(paths::configDir()));
    QFile hotkeys(QString::fromStdString(paths::configDir()) + QStringLiteral("/hotkeys.txt"));
    // Opening a file does not create its folder, which is why the path is made first.
    ASSERT_TRUE(hotkeys.open(QIODevice::WriteOnly));
    // One comment line and three shortcuts; the table is later expected to have three rows, so the
    // comment line must not become one. The spaced lower-case "ctrl + shift + z" is there to be
    // shown as "Ctrl+Shift+Z".
    hotkeys.write("# scope | hotkey | description\nGlobal | cmd+, | Preferences\nEditor | ctrl + shift + z | Redo\n"
                  "Browser | space | Full-screen preview\n");
    // Closing flushes the text to disk before the dialog reads it.
    hotkeys.close();
    // Made before the dialog, so that the Processing page has a device to show.
    DeviceManager::instance();
    SystemSettings& system = Settings::instance().system;
    // One box on and one off, so both indicator pictures can be compared on the Experimental page.
    system.showWaveform = true;
    system.highResInspector = false;
    system.prefer16BitProcessing = false;

    SettingsDialog dialog;
    dialog.move(20, 20);
    dialog.show();
    QListWidget* list = dialog.pageList();
    const char* files[] = {"film-profiles",      "processing",      "maintenance",
                           "keyboard-shortcuts", "software-update", "experimental"};
    // Guards files[row] in the loop: with more rows than names it would read past the array. The
    // names follow the order of the list.
    ASSERT_EQ(list->count(), 6);
    for (int row = 0; row < list->count(); ++row) {
        // The same row number picks the page from the stack below, so list and stack must keep one
        // order.
        list->setCurrentRow(row);
        const std::string file = std::string("preferences-") + files[row];
        const QImage picture = screenshot(dialog, file);
        EXPECT_EQ(picture.size(), QSize(800, 600)) << file;
        // The page list: the chosen row marked, the others on the list's ground.
        const QRect chosen = list->visualItemRect(list->item(row)).translated(inWindow(*list->viewport()).topLeft());
        // The next row, wrapping from 5 to 0, so the last page is compared with the first.
        // visualItemRect() counts from the viewport's corner, hence the shift into window
        // coordinates.
        const QRect other =
            list->visualItemRect(list->item((row + 1) % 6)).translated(inWindow(*list->viewport()).topLeft());
        EXPECT_NE(at(picture, QPoint(chosen.right() - 4, chosen.center().y())),
                  at(picture, QPoint(other.right() - 4, other.center().y())))
            << file << ": the chosen title stands out";
        // The page on the panel colour, its title in large light text at the top.
        const auto* scroll = qobject_cast<QScrollArea*>(dialog.pageStack()->widget(row));
        // findChild() searches below an object and not the object itself, so the section has to
        // sit inside the scroll area's widget.
        const auto* section = scroll->widget()->findChild<SettingsSection*>();
        // isVisible() needs all parents visible too, so this also shows that the stack has turned
        // to this page.
        ASSERT_TRUE(section->isVisible()) << file;
        const QRect page = inWindow(*section);
        EXPECT_EQ(at(picture, QPoint(page.right() - 4, page.bottom() - 4)), kPanel) << file;
        // Takes the first label found in the section, so a label placed ahead of the title would
        // be compared instead.
        const QLabel* title = section->findChild<QLabel*>();
        EXPECT_EQ(title->text(), list->item(row)->text());
        EXPECT_LE(nearest(picture, inWindow(*title), QColor(235, 235, 235)), 30) << file << ": the title's ink";
        EXPECT_GE(title->height(), 20) << file;
    }

    // Check boxes drawn with the sheet's pictures of their states.
    const auto indicator = [&](const QString& text) {
        // The text must match the caption exactly. Without a match the result is a null rectangle,
        // for which QImage::copy() gives the whole picture.
        for (QCheckBox* box : dialog.findChildren<QCheckBox*>())
            if (box->text() == text) {
                const QRect r = inWindow(*box);
                // The 16 px indicator, centred vertically, with 2 px around it. In a box 24 px
                // high the square starts (24 - 16) / 2 - 2 = 2 px below the top and is 20 px on a
                // side.
                return QRect(r.left() - 2, r.top() + (r.height() - 16) / 2 - 2, 20, 20);
            }
        return QRect();
    };
    const auto looksLike = [&](const QImage& picture, const QString& box, const char* file) {
        return test::differenceFromPicture(picture.copy(indicator(box)), QStringLiteral(":/controls/%1").arg(file));
    };
    list->setCurrentRow(2);
    // Taken again because `picture` in the loop was local to it; the file of the same name is
    // overwritten.
    QImage picture = screenshot(dialog, "preferences-maintenance");
    EXPECT_LE(
        looksLike(picture, "Enable Lumivant Log (always enabled in Beta versions)", "checkBox_checked_disabled.png"),
        2);
    list->setCurrentRow(5);
    picture = screenshot(dialog, "preferences-experimental");
    EXPECT_LE(looksLike(picture, "Show Waveform", "checkBox_checked.png"), 2);
    // Compared with both state pictures: a small difference from the right one means little unless
    // the wrong one gives a large difference.
    EXPECT_LE(looksLike(picture, "High resolution Histogram/Waveform", "checkBox.png"), 2);
    EXPECT_GT(looksLike(picture, "High resolution Histogram/Waveform", "checkBox_checked.png"), 40)
        << "the pictures of the two states tell apart";

    // The shortcut list read on the page's show, the device in its combo.
    list->setCurrentRow(3);
    // The returned picture is not needed; the call saves it and lets the page process its events
    // before the table is read.
    screenshot(dialog, "preferences-keyboard-shortcuts");
    const QTableWidget* table = dialog.findChild<QTableWidget*>();
    ASSERT_EQ(table->rowCount(), 3);
    // Counted from zero: the second shortcut of the file, in the column after the scope.
    EXPECT_EQ(table->item(1, 1)->text(), QStringLiteral("Ctrl+Shift+Z"));
    const ComboBox* devices = dialog.findChild<Section_GPU*>()->deviceCombo();
    EXPECT_EQ(devices->currentText().toStdString(), system.deviceId.get());
}

TEST(DialogScreens, ExportSettingsAndProgress) {
    const auto folder = test::makeTempDir("lumivant-export-screen");
    BatchRequest request;
    // Jobs 0 and 2 carry true and job 1 false, which gives the "2 images with edits" and "1 image
    // without edits" expected below.
    for (int i = 0; i < 3; ++i) request.jobs.push_back({"/photos/" + std::to_string(i) + ".jpg", i != 1, {}});
    request.projectName = "Iceland";
    BatchSettings stored{"tiff", folder.string()};
    // Takes a pointer to the request, which is declared earlier and so outlives the dialog.
    BatchSettingsDialog settings(&request, stored);
    settings.move(20, 20);
    settings.show();
    const QImage picture = screenshot(settings, "export-settings-dialog");
    EXPECT_EQ(settings.width(), 800);
    EXPECT_EQ(at(picture, QPoint(picture.width() - 4, picture.height() - 4)), kPanel);
    // Every text of the dialog, visible and inside it; the fixed widths.
    const std::map<QString, int> widths = {{"Select Folder", 140}, {"Cancel", 140}, {"Start Processing", 140}};
    QStringList shown;
    for (const QWidget* widget : settings.findChildren<QWidget*>()) {
        QString text;
        if (const auto* label = qobject_cast<const QLabel*>(widget)) text = label->text();
        if (const auto* button = qobject_cast<const QPushButton*>(widget)) text = button->text();
        if (const auto* group = qobject_cast<const QGroupBox*>(widget)) text = group->title();
        // Containers and other widgets without such a text are skipped. The format box is none of
        // the three kinds, so its text is checked separately below.
        if (text.isEmpty()) continue;
        shown << text;
        EXPECT_TRUE(widget->isVisible()) << text.toStdString();
        EXPECT_TRUE(picture.rect().contains(inWindow(*widget))) << text.toStdString();
        if (widths.contains(text)) {
            EXPECT_EQ(widget->width(), widths.at(text)) << text.toStdString();
        }
    }
    // Both lists are sorted, so the order of the widgets does not matter, while a missing, extra
    // or repeated text still fails.
    shown.sort();
    QStringList expected{"Source", "3 images selected to process", "Project: Iceland", "2 images with edits",
                         "1 image without edits - will be exported intact", "Destination",
                         QString::fromStdString(folder.string()), "Select Folder", "Export Options", "Image Format",
                         "Cancel", "Start Processing"};
    expected.sort();
    EXPECT_EQ(shown, expected);
    const auto* format = settings.findChild<ComboBox*>();
    EXPECT_EQ(format->currentText(), "TIFF");
    EXPECT_EQ(format->width(), 200);
    const QRect imageCount = inWindow(*settings.findChildren<QLabel*>().front());
    EXPECT_LE(nearest(picture, imageCount, Qt::white), 40) << "the label's text is drawn";
    settings.hide();

    test::GatedBatch batch;
    batch.start(request);
    // A single release lets the first image through, so the progress text can stay at the second
    // while the picture is taken.
    batch.release();
    BatchProgressDialog progress(batch, [](const std::string&) {});
    progress.move(20, 20);
    progress.show();
    // The first image may wait for the device's kernels to compile: seconds on a busy machine.
    ASSERT_TRUE(QTest::qWaitFor([&] { return progress.statusLabel()->text() == "Processing image 2 of 3"; }, 60000));
    const QImage running = screenshot(progress, "export-progress-dialog");
    EXPECT_EQ(progress.size(), QSize(400, 130));
    EXPECT_EQ(progress.windowTitle(), "Export progress");
    EXPECT_EQ(at(running, QPoint(running.width() - 4, running.height() - 4)), kPanel);
    EXPECT_LE(nearest(running, inWindow(*progress.statusLabel()), Qt::white), 40) << "the label's text is drawn";
    const QRect stop = inWindow(*progress.stopButton());
    EXPECT_EQ(progress.stopButton()->width(), 160);
    EXPECT_EQ(at(running, QPoint(stop.left() + 14, stop.center().y())), kButton);
    // isHidden() tells the button's own state; isVisible() would also be false if merely a parent
    // were hidden.
    EXPECT_TRUE(progress.revealButton()->isHidden());
    // Lets the remaining images go before the batch is destroyed at the end of the test. The
    // dialog, declared after the batch, is destroyed first.
    batch.releaseAll();
    progress.hide();
}
