// The export dialogs on a real X server (the tests' private Xvfb): the screen program shows them
// styled by the shipped sheet and saves a screenshot, kept in
// <build>/test-output/ui_batch_dialogs_screen. Texts and sizes come from the widgets, colours from
// the screen.
#include "support/TestEnvironment.h"
#include "support/ScreenProgram.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace fs = std::filesystem;

namespace {

// One entry of widgets.json. The rectangle is in screen coordinates, so it can index the
// screenshot without conversion.
struct Shown {
    QString window;
    bool visible = false;
    QRect rect;
};

} // namespace

TEST(BatchDialogsScreen, ShowTheirTitlesLabelsAndWidths) {
    const fs::path folder = lumivant::test::outputDir("ui_batch_dialogs_screen");
    // The screen has to hold both dialogs side by side: the progress dialog starts at 820 and is
    // 400 wide, so it ends at 1220 of the 1280 pixels.
    const QImage screen =
        lumivant::test::runScreenProgram(QStringLiteral(LUMIVANT_BATCH_DIALOGS_SCREEN), folder, "1280x720x24");
    ASSERT_FALSE(screen.isNull());
    QFile list(QString::fromStdString((folder / "widgets.json").string()));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    std::map<QString, Shown> byText; // the first widget showing each text
    QRect settings, progress;
    for (const QJsonValue& value : QJsonDocument::fromJson(list.readAll()).object()["widgets"].toArray()) {
        const QJsonObject o = value.toObject();
        const Shown shown{o["window"].toString(), o["visible"].toBool(),
                          QRect(o["x"].toInt(), o["y"].toInt(), o["w"].toInt(), o["h"].toInt())};
        // Any window name other than "settings" counts as progress. The rectangle is filled only
        // while it is still null, so a later top-level widget under the same name cannot replace
        // the dialog's own size.
        QRect& window = shown.window == "settings" ? settings : progress;
        if (o["top"].toBool() && window.isNull()) window = shown.rect; // each window comes first
        // try_emplace leaves an existing entry alone. "Export Settings" therefore means the
        // window, 800 wide, even if a label inside repeats the title, and all widgets without text
        // share one entry.
        byText.try_emplace(o["text"].toString(), shown);
    }
    EXPECT_EQ(settings.width(), 800);
    EXPECT_EQ(progress.size(), QSize(400, 130));

    struct Expected {
        const char* text;
        const char* window;
        int width; // 0: any
    };
    // The counts follow from the screen program's three jobs, of which only the middle one has no
    // edits. "TIFF" is the current text of the format box, taken from the stored settings.
    const Expected expected[] = {
        {"Export Settings", "settings", 800},
        {"Source", "settings", 0},
        {"3 images selected to process", "settings", 0},
        {"Project: Iceland", "settings", 0},
        {"2 images with edits", "settings", 0},
        {"1 images without edits - will be exported intact", "settings", 0},
        {"Destination", "settings", 0},
        {"Select Folder", "settings", 140},
        {"Export Options", "settings", 0},
        {"Image Format", "settings", 0},
        {"TIFF", "settings", 200},
        {"Cancel", "settings", 140},
        {"Start Processing", "settings", 140},
        {"Export progress", "progress", 400},
        {"Processing image 2 of 3", "progress", 0},
        {"Stop Batch", "progress", 160},
    };
    for (const Expected& e : expected) {
        const auto found = byText.find(QString::fromUtf8(e.text));
        // This must be an ASSERT: it leaves the test before the lines below dereference an end
        // iterator.
        ASSERT_NE(found, byText.end()) << e.text;
        EXPECT_EQ(found->second.window, e.window) << e.text;
        EXPECT_TRUE(found->second.visible) << e.text;
        if (e.width != 0) {
            EXPECT_EQ(found->second.rect.width(), e.width) << e.text;
        }
        EXPECT_TRUE(QRect(0, 0, screen.width(), screen.height()).contains(found->second.rect)) << e.text;
    }
    // Hidden widgets are recorded too, so the button must exist and be invisible while the run
    // stands at image 2. If it were missing, at() would throw and fail the test.
    EXPECT_FALSE(byText.at("Reveal Destination Folder").visible);

    // The sheet's dialog background inside both windows, and light text in the labels.
    EXPECT_EQ(QColor(screen.pixel(settings.bottomRight() - QPoint(4, 4))), QColor(42, 42, 42));
    // bottomRight is the last pixel inside the rectangle. With the window at 820, 0 and 400 by 130
    // in size that is 1219, 129, so the pixel read is 1215, 125, a little in from the edges.
    EXPECT_EQ(QColor(screen.pixel(progress.bottomRight() - QPoint(4, 4))), QColor(42, 42, 42));
    for (const char* text : {"3 images selected to process", "Processing image 2 of 3"}) {
        const QRect label = byText.at(text).rect;
        int lightest = 0;
        // bottom and right are inclusive in QRect, hence <=. The background alone has a grey value
        // of 42, so a lightest pixel above 150 can only come from something drawn over it.
        for (int y = label.top(); y <= label.bottom(); ++y)
            for (int x = label.left(); x <= label.right(); ++x) lightest = std::max(lightest, qGray(screen.pixel(x, y)));
        EXPECT_GT(lightest, 150) << text << ": its text is drawn";
    }
}
