// The folder tree on a real X server (the tests' private Xvfb): the screen program draws it
// styled by the shipped sheet and saves a screenshot, kept in
// <build>/test-output/catalog_dir_tree_screen. Colours are read from the screen, positions from
// the rows.
#include "../ui/PictureCompare.h"
#include "support/TestEnvironment.h"
#include "support/XvfbServer.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>

namespace fs = std::filesystem;
using lumivant::test::nearest;

namespace {

// One entry of rows.json as the screen program wrote it. The rectangles are in pixels of the whole
// screen, not of the window, so they cut straight into the screenshot.
struct Row {
    std::string path;
    int level = 0;
    std::string isOpen;
    bool selected = false;
    QRect row, opener, name;
};

// A missing key reads as 0, so a malformed entry gives an empty rectangle here and shows up only
// in the checks on it.
QRect rectFrom(const QJsonObject& o) { return {o["x"].toInt(), o["y"].toInt(), o["w"].toInt(), o["h"].toInt()}; }

} // namespace

TEST(DirTreeScreen, ShowsIndentedRowsOpenerStatesAndTheSelectedRow) {
    const fs::path folder = lumivant::test::outputDir("catalog_dir_tree_screen");
    // The output folder outlives a run; without this an earlier picture could be taken for this
    // one's.
    fs::remove(folder / "screen.png");
    // Declared before the process, so the display is still there when the process object is
    // destroyed.
    const lumivant::test::XvfbServer server("640x480x24");
    ASSERT_TRUE(server.running()) << "Xvfb did not start";
    QProcess program;
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.setProcessEnvironment(server.programEnvironment());
    program.start(QStringLiteral(LUMIVANT_DIR_TREE_SCREEN), {QString::fromStdString(folder.string())});
    // Longer than the program's own two waits of 20 s, so a tree that never settles ends in the
    // program's exit code rather than in this timeout.
    ASSERT_TRUE(program.waitForFinished(120000));
    // 3: window not exposed; 4: nothing selected; 5: selected row not in view or list not written;
    // 6: picture not saved.
    ASSERT_EQ(program.exitCode(), 0) << program.readAll().toStdString();

    const QImage screen =
        QImage(QString::fromStdString((folder / "screen.png").string())).convertToFormat(QImage::Format_RGB32);
    std::cout << "screenshot: " << (folder / "screen.png").string() << std::endl;
    ASSERT_FALSE(screen.isNull());
    QFile list(QString::fromStdString((folder / "rows.json").string()));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    const QJsonObject document = QJsonDocument::fromJson(list.readAll()).object();
    // The pixel offsets and heights below hold only without display scaling.
    ASSERT_EQ(document["ratio"].toDouble(), 1.0);
    const std::string fixture = document["fixture"].toString().toStdString();
    std::map<std::string, Row> rows;
    for (const QJsonValue& value : document["rows"].toArray()) {
        const QJsonObject o = value.toObject();
        // Follows the field order of Row. The three rectangles share a type, so a swap would still
        // compile.
        Row r{o["path"].toString().toStdString(), o["level"].toInt(),      o["isOpen"].toString().toStdString(),
              o["selected"].toBool(),             rectFrom(o["row"].toObject()), rectFrom(o["opener"].toObject()),
              rectFrom(o["name"].toObject())};
        rows[r.path] = r;
    }
    // The empty name is the fixture folder itself. The program lists only rows lying wholly inside
    // the window, so a row scrolled out or cut off fails here, before the lookups with at().
    for (const char* name : {"", "/Empty", "/Photo", "/Photos", "/Photos/2020", "/Photos/2021"}) {
        ASSERT_TRUE(rows.contains(fixture + name)) << "on the screen: " << fixture + name;
    }

    // Indented by 10 per level: opener at 8, name at 28 past the indent.
    for (const auto& [path, r] : rows) {
        // At level 3 the opener starts 38 px and the name 58 px from the row's left edge.
        EXPECT_EQ(r.opener.topLeft() - r.row.topLeft(), QPoint(r.level * 10 + 8, 4)) << path;
        EXPECT_EQ(r.name.x() - r.row.x(), r.level * 10 + 28) << path;
        EXPECT_EQ(r.row.height(), 24) << path;
    }
    const Row& photos = rows.at(fixture + "/Photos");
    const Row& selected = rows.at(fixture + "/Photos/2020");
    const Row& closed = rows.at(fixture + "/Photos/2021");
    const Row& empty = rows.at(fixture + "/Empty");
    // Compared with each other because the absolute levels depend on how deep the build folder
    // lies.
    EXPECT_EQ(selected.level, photos.level + 1);

    // Opener pictures by state; a folder without subfolders shows none.
    EXPECT_EQ(photos.isOpen, "open");
    // The property tells only the state the row claims; the pixels cut from the screen tell that
    // the sheet drew the matching picture.
    EXPECT_LE(lumivant::test::differenceFromPicture(screen.copy(photos.opener), QStringLiteral(":/icons/ArrowDown.png")),
              2);
    EXPECT_EQ(closed.isOpen, "closed");
    EXPECT_LE(lumivant::test::differenceFromPicture(screen.copy(closed.opener), QStringLiteral(":/icons/ArrowRight.png")),
              2);
    for (const Row* leaf : {&selected, &empty}) {
        EXPECT_EQ(leaf->isOpen, "no_dirs");
        const QImage blank = screen.copy(leaf->opener);
        EXPECT_EQ(nearest(blank, blank.rect(), QColor(blank.pixel(0, 0))), 0);
        // One leaf is selected and the other is not, so their backgrounds differ; what both must
        // lack is any pixel near this light grey.
        EXPECT_GT(nearest(blank, blank.rect(), QColor(181, 181, 181)), 60) << "no arrow";
    }

    // The selected row: the header colour behind a white name; the others grey on the panel.
    EXPECT_TRUE(selected.selected);
    // Near the right end at mid height, clear of the short name's text, the row shows plain
    // background, so the colour can be compared exactly.
    const QPoint inSelected(selected.row.right() - 4, selected.row.center().y());
    EXPECT_EQ(QColor(screen.pixel(inSelected)), QColor(55, 55, 55));
    // Smoothed text mixes with its background, so the closest pixel in the name's rectangle is
    // judged, with a little tolerance.
    EXPECT_LE(nearest(screen, selected.name, QColor(255, 255, 255)), 8);
    for (const Row* other : {&photos, &closed, &empty}) {
        EXPECT_FALSE(other->selected);
        EXPECT_NE(QColor(screen.pixel(other->row.right() - 4, other->row.center().y())), QColor(55, 55, 55));
        EXPECT_LE(nearest(screen, other->name, QColor(159, 159, 159)), 8);
        // Grey 159 lies 96 per channel from white, so a grey name clears this limit and one drawn
        // in white does not.
        EXPECT_GT(nearest(screen, other->name, QColor(255, 255, 255)), 40);
    }
}
