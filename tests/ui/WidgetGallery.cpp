// A window of the application's small widgets, styled by the shipped sheet as the program styles
// itself, on whatever display the environment names (the gallery test runs it on a private
// Xvfb). It waits until its windows are on the screen, saves a picture of the whole screen and a
// list of its named widgets with their rectangles, and exits.
//
//   ui_widget_gallery <output folder>   writes <folder>/screen.png and <folder>/widgets.json
#include "app/UIStateNames.h"
#include "ui/widgets/ButtonRowSwitch.h"
#include "ui/widgets/ComboBox.h"
#include "ui/widgets/IconButton.h"
#include "ui/widgets/NamedComboBox.h"
#include "ui/widgets/Separator.h"
#include "ui/widgets/StyleSheet.h"
#include "ui/widgets/ThumbnailRatingWidget.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMainWindow>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

#include <cstdio>

using namespace lumivant;

namespace {

// Each id serves twice in buildWindow: as the icon's id and as the object name under which the
// button appears in widgets.json. An id must therefore not occur twice across both arrays, or two
// entries would share a name.
constexpr const char* kIcons22[] = {"resetButton",  "lockButton",   "closeButton", "cropButton",
                                    "rotateButton", "swapButton",   "likeButton",  "addButton",
                                    "deleteButton", "importButton", "exportButton"};
constexpr const char* kIcons44[] = {"settingsButton", "panelLeftButton",    "filmstripButton", "panelRightButton",
                                    "previewButton",  "zoomButton",         "histogramButton", "clippingButton",
                                    "resetAllButton", "lastSettingsButton", "undoButton",      "redoButton",
                                    "shareButton"};

// The new layout belongs to the column it is added to, so callers only fill it. They end each row
// with a stretch, which takes the spare width and keeps the widgets together at the left.
QHBoxLayout* row(QVBoxLayout* into) {
    auto* layout = new QHBoxLayout;
    layout->setSpacing(8);
    into->addLayout(layout);
    return layout;
}

// Hands back the same widget so that naming can be nested inside addWidget. The widget must not be
// null. The name decides whether main lists the widget, and it is also what the sheet's #name
// selectors match.
QWidget* named(QWidget* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// The main window: push buttons, a switch, every icon button, a separator, combo boxes, a
// browser cell's rating stars (rated 3) and a tool header with its on/off switch.
QMainWindow* buildWindow() {
    auto* window = new QMainWindow;
    window->setObjectName(QStringLiteral("window"));
    window->setWindowTitle(QStringLiteral("Widget Gallery"));
    // Style sheet selectors can match dynamic properties, but Qt does not restyle a widget by
    // itself when one changes later. The properties here are therefore set while the window is
    // being built, before it is shown.
    window->setProperty("class", "mainWindow");
    auto* central = new QWidget;
    window->setCentralWidget(central);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);

    QHBoxLayout* buttons = row(column);
    buttons->addWidget(named(new QPushButton(QStringLiteral("Close")), "close"));
    buttons->addWidget(named(new QPushButton(QStringLiteral("Apply")), "apply"));
    auto* panelSwitch = new ButtonRowSwitch(
        {{panels::functionPresets, "Film Presets", nullptr}, {panels::functionSnapshots, "Snapshots", nullptr}}, 115,
        panels::functionPresets);
    // The two names follow the value passed last to the constructor, functionPresets, so changing
    // that value means swapping them. The buttons are made by the switch itself and can only be
    // looked up by value afterwards.
    named(panelSwitch->buttonForValue(panels::functionSnapshots), "switchOff");
    named(panelSwitch->buttonForValue(panels::functionPresets), "switchOn");
    buttons->addWidget(panelSwitch);
    buttons->addStretch();

    QHBoxLayout* small = row(column);
    for (const char* id : kIcons22) {
        small->addWidget(named(new IconButton("iconButton22", id), id));
    }
    small->addWidget(named(new IconWidget("iconButton22", "SliderMarker"), "SliderMarker"));
    small->addStretch();

    QHBoxLayout* large = row(column);
    for (const char* id : kIcons44) {
        large->addWidget(named(new IconButton("iconButton44", id), id));
    }
    // A second button with the settingsButton icon, differing by its updateAvailable property. It
    // gets a name of its own so that the list keeps the plain and the marked one apart.
    auto* badge = new IconButton("iconButton44", "settingsButton");
    badge->setProperty("updateAvailable", true);
    large->addWidget(named(badge, "settingsBadge"));
    large->addStretch();

    column->addWidget(named(createSeparator(), "separator"));

    QHBoxLayout* choices = row(column);
    auto* combo = new ComboBox;
    combo->addItems({QStringLiteral("Normal (33x33x33)"), QStringLiteral("Small (17x17x17)")});
    choices->addWidget(named(combo, "combo"));
    auto* gate = new NamedComboBox(QStringLiteral("Gate Type"));
    gate->comboBox()->addItem(QStringLiteral("Academy Super 35"));
    choices->addWidget(gate);
    // Has no object name, so it shows in the picture but gets no entry in the list.
    choices->addWidget(new QCheckBox(QStringLiteral("Check box")));
    choices->addStretch();

    QHBoxLayout* rating = row(column);
    auto* stars = new ThumbnailRatingWidget(10, 2, QColor(255, 255, 255), QColor(128, 128, 128), QColor(192, 192, 192));
    stars->setRating(3);
    rating->addWidget(named(stars, "stars"));
    rating->addStretch();

    // A tool header as the tool frame builds it: arrow, title, on/off switch.
    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("toolHeader"));
    header->setAttribute(Qt::WA_StyledBackground);
    header->setProperty("position", "single");
    header->setProperty("expanded", "false");
    header->setFixedHeight(40);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(8, 0, 8, 0);
    auto* arrow = new QLabel;
    arrow->setObjectName(QStringLiteral("arrowLabel"));
    headerRow->addWidget(arrow);
    headerRow->addWidget(new QLabel(QStringLiteral("Overscan")));
    headerRow->addStretch();
    auto* onOff = new QCheckBox;
    onOff->setChecked(true);
    headerRow->addWidget(named(onOff, "onOff"));
    column->addWidget(header);
    // Takes the spare height, so the rows stay packed at the top instead of spreading over the
    // window.
    column->addStretch();
    return window;
}

// Made without a parent, so it is a separate top-level window. A search of the main window's
// children does not reach it, which is why main collects its widgets separately.
QDialog* buildDialog() {
    auto* dialog = new QDialog;
    dialog->setObjectName(QStringLiteral("dialog"));
    dialog->setWindowTitle(QStringLiteral("Gallery Dialog"));
    dialog->setProperty("class", "dialog");
    dialog->setStyleSheet(appStyleSheet());
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 24, 24, 24);
    column->addWidget(new QLabel(QStringLiteral("A dialog of the application")));
    column->addWidget(named(new QPushButton(QStringLiteral("OK")), "dialogOk"));
    column->addStretch();
    return dialog;
}

// Positions are taken in global coordinates, so the widget must already be shown and laid out. x,
// y, w and h are scaled to device pixels to match the saved picture, while logicalW and logicalH
// stay unscaled: at ratio 1.5 a 22 px button gives w 33 and logicalW 22. Each value is rounded on
// its own, so at fractional ratios x + w can differ by a pixel from the scaled right edge.
QJsonObject rectOf(const QWidget* widget, qreal ratio) {
    const QRect logical(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    return {{"name", widget->objectName()},          {"x", qRound(logical.x() * ratio)},
            {"y", qRound(logical.y() * ratio)},      {"w", qRound(logical.width() * ratio)},
            {"h", qRound(logical.height() * ratio)}, {"logicalW", logical.width()},
            {"logicalH", logical.height()}};
}

} // namespace

// The exit code tells the caller which step failed: 2 for a wrong argument count, 3 when a window
// was not exposed in time, 4 when the list could not be written, 5 when the picture could not be
// saved, and 0 when both files are there.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // As the program does: the sheet on the application, and the main window loads it again.
    loadAppStyleSheet();
    // Set before any widget is built, so the windows have the sheet's sizes and colours from their
    // first layout.
    app.setStyleSheet(appStyleSheet());

    QMainWindow* window = buildWindow();
    window->setGeometry(0, 0, 860, 520);
    window->show();
    QDialog* dialog = buildDialog();
    // Placed beside the main window, which is asked to cover x 0 to 859, so that neither hides the
    // other in the picture. A wider main window needs this x moved along.
    dialog->setGeometry(880, 0, 300, 200);
    dialog->show();
    // Exposed means that the window system shows the window, not that its contents are drawn, so a
    // further wait follows.
    if (!QTest::qWaitForWindowExposed(window) || !QTest::qWaitForWindowExposed(dialog)) {
        return 3;
    }
    // Let both windows paint.
    QTest::qWait(500);

    // Taken from the main window and used for the dialog's widgets too, which fits as long as both
    // are on the same screen.
    const qreal ratio = window->devicePixelRatio();
    QJsonArray widgets;
    // findChildren leaves out the object it is called on, so the two windows are added by hand,
    // ahead of their descendants.
    widgets.append(rectOf(window, ratio));
    widgets.append(rectOf(dialog, ratio));
    for (const QWidget* widget : window->findChildren<QWidget*>() + dialog->findChildren<QWidget*>()) {
        // Unnamed widgets could not be told apart in the list, and names starting with qt_ belong
        // to parts Qt creates inside its own widgets. Visibility is not checked, so a named but
        // hidden widget would be listed as well.
        if (!widget->objectName().isEmpty() && !widget->objectName().startsWith(QLatin1String("qt_"))) {
            widgets.append(rectOf(widget, ratio));
        }
    }
    QJsonObject document{{"ratio", ratio}, {"widgets", widgets}};
    // Opening creates or empties the file but not its folder, so a folder that does not exist ends
    // in exit code 4.
    QFile list(folder + QStringLiteral("/widgets.json"));
    if (!list.open(QIODevice::WriteOnly) || list.write(QJsonDocument(document).toJson()) < 0) {
        return 4;
    }
    list.close();
    // Window id 0 asks for the whole screen, so both windows land in one picture. No events are
    // processed between measuring and grabbing, so the rectangles describe the same layout that
    // the picture shows.
    const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
    return screen.save(folder + QStringLiteral("/screen.png"), "PNG") ? 0 : 5;
}
