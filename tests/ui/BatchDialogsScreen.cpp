// Shows the export settings dialog (over three images of a project, two with edits, a stored TIFF
// choice and folder) and the progress dialog of a run at its second image, styled by the shipped
// sheet, on the X server it is given; saves the screen and each widget's place and text.
//
//   ui_batch_dialogs_screen <output folder>   → screen.png, widgets.json
#include "ui/BatchProgressDialog.h"
#include "ui/BatchSettingsDialog.h"
#include "ui/widgets/StyleSheet.h"

#include "../session/BatchTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QScreen>
#include <QTest>

#include <cstdio>

using namespace lumivant;

namespace {

// The casts are tried in order and the first match decides. A widget of none of these types falls
// back to its window title, which is empty for an ordinary child, so plain containers are listed
// with an empty text. A combo box gives only its current choice, not its whole list.
QString textOf(const QWidget* widget) {
    if (const auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
    if (const auto* group = qobject_cast<const QGroupBox*>(widget)) return group->title();
    if (const auto* combo = qobject_cast<const QComboBox*>(widget)) return combo->currentText();
    return widget->windowTitle();
}

// The position is global, so it can be used directly as a pixel position in the screenshot as long
// as the screen has no scaling. "top" tells a window from the widgets inside it.
QJsonObject placeOf(const QWidget* widget, const QString& window) {
    const QRect logical(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    return {{"window", window},          {"top", widget->isWindow()},
            {"text", textOf(widget)},    {"visible", widget->isVisible()},
            {"x", logical.x()},          {"y", logical.y()},
            {"w", logical.width()},      {"h", logical.height()}};
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    loadAppStyleSheet();
    app.setStyleSheet(appStyleSheet());

    BatchRequest request;
    // Jobs 0 and 2 get true and job 1 false, which gives the two images with edits and the one
    // without that the dialog counts.
    for (int i = 0; i < 3; ++i) request.jobs.push_back({"/photos/" + std::to_string(i) + ".jpg", i != 1, {}});
    request.projectName = "Iceland";
    BatchSettings stored{"tiff", folder.toStdString()};
    BatchSettingsDialog settings(&request, stored);
    settings.move(0, 0);
    settings.show();

    test::GatedBatch batch;
    batch.start(request);
    batch.release();
    BatchProgressDialog progress(batch, [](const std::string&) {});
    // The settings dialog stands at 0 and is 800 wide, so starting at 820 keeps the two apart and
    // neither covers the other in the screenshot.
    progress.move(820, 0);
    progress.show();
    // Each failure has its own exit code, from 2 for wrong arguments to 6 for a screenshot that
    // could not be saved.
    if (!QTest::qWaitForWindowExposed(&settings) || !QTest::qWaitForWindowExposed(&progress)) {
        return 3;
    }
    if (!QTest::qWaitFor([&] { return progress.statusLabel()->text().startsWith("Processing image 2"); }, 5000)) {
        return 4;
    }
    QTest::qWait(300); // both painted

    QJsonArray widgets;
    for (const auto& [window, name] : {std::pair<QWidget*, QString>{&settings, "settings"}, {&progress, "progress"}}) {
        // The window goes in before its descendants, because the reader keeps the first entry for
        // a text and the first top-level one for each window.
        widgets.append(placeOf(window, name));
        for (const QWidget* widget : window->findChildren<QWidget*>()) {
            // Names starting with qt_ belong to helper widgets that Qt creates itself, such as a
            // scroll area's viewport.
            if (!widget->objectName().startsWith(QLatin1String("qt_"))) widgets.append(placeOf(widget, name));
        }
    }
    QFile list(folder + QStringLiteral("/widgets.json"));
    if (!list.open(QIODevice::WriteOnly) || list.write(QJsonDocument(QJsonObject{{"widgets", widgets}}).toJson()) < 0) {
        return 5;
    }
    list.close();
    // Grabbing window 0 takes the whole screen with both dialogs. It comes before releaseAll,
    // while the progress dialog still shows image 2, and the result is kept so that the batch is
    // released whether or not the save worked.
    const bool saved = QGuiApplication::primaryScreen()->grabWindow(0).save(folder + QStringLiteral("/screen.png"), "PNG");
    batch.releaseAll();
    return saved ? 0 : 6;
}
