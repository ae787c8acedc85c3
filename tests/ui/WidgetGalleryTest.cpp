// The widgets on a real X server (the tests' private Xvfb), at 1x and at a scale factor of 2: the
// gallery program draws them styled by the shipped sheet and saves a screenshot, kept in
// <build>/test-output/ui_widget_gallery. Colours are read from the screen, sizes from the widgets.
#include "PictureCompare.h"
#include "support/TestEnvironment.h"
#include "support/XvfbServer.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <iostream>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace {

struct Screen {
    QImage image;
    std::map<std::string, QRect> rects;   // device pixels
    std::map<std::string, QSize> logical; // widget sizes
    double ratio = 0;
};

Screen runGallery(int scale) {
    Screen screen;
    const fs::path folder = lumivant::test::outputDir("ui_widget_gallery") / (std::to_string(scale) + "x");
    fs::create_directories(folder);
    fs::remove(folder / "screen.png");
    const lumivant::test::XvfbServer server(scale == 1 ? "1280x720x24" : "2560x1440x24");
    EXPECT_TRUE(server.running()) << "Xvfb did not start";
    QProcess gallery;
    gallery.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = server.programEnvironment();
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale));
    gallery.setProcessEnvironment(environment);
    gallery.start(QStringLiteral(LUMIVANT_WIDGET_GALLERY), {QString::fromStdString(folder.string())});
    EXPECT_TRUE(gallery.waitForFinished(120000));
    EXPECT_EQ(gallery.exitCode(), 0) << gallery.readAll().toStdString();

    screen.image =
        QImage(QString::fromStdString((folder / "screen.png").string())).convertToFormat(QImage::Format_RGB32);
    std::cout << "screenshot: " << (folder / "screen.png").string() << std::endl;
    QFile list(QString::fromStdString((folder / "widgets.json").string()));
    EXPECT_TRUE(list.open(QIODevice::ReadOnly));
    const QJsonObject document = QJsonDocument::fromJson(list.readAll()).object();
    screen.ratio = document["ratio"].toDouble();
    for (const QJsonValue& value : document["widgets"].toArray()) {
        const QJsonObject w = value.toObject();
        const std::string name = w["name"].toString().toStdString();
        screen.rects[name] = QRect(w["x"].toInt(), w["y"].toInt(), w["w"].toInt(), w["h"].toInt());
        screen.logical[name] = QSize(w["logicalW"].toInt(), w["logicalH"].toInt());
    }
    return screen;
}

QColor at(const Screen& s, QPoint p) { return QColor(s.image.pixel(p)); }

int nearest(const Screen& s, const QRect& rect, QColor wanted) { return lumivant::test::nearest(s.image, rect, wanted); }

int differenceFromPicture(const Screen& s, const QRect& rect, const QString& picture) {
    return lumivant::test::differenceFromPicture(s.image.copy(rect), picture);
}

class WidgetGallery : public ::testing::TestWithParam<int> {};

TEST_P(WidgetGallery, LooksAsTheSheetSays) {
    const int scale = GetParam();
    const Screen s = runGallery(scale);
    ASSERT_FALSE(s.image.isNull());
    EXPECT_DOUBLE_EQ(s.ratio, scale);
    for (const char* name : {"window", "dialog", "switchOff", "switchOn", "separator", "apply", "resetButton",
                             "undoButton", "settingsBadge", "SliderMarker", "onOff", "toolHeader", "stars"}) {
        ASSERT_TRUE(s.rects.contains(name)) << name;
    }

    // Window and dialog backgrounds, inside their margins.
    const QRect window = s.rects.at("window"), dialog = s.rects.at("dialog");
    EXPECT_EQ(at(s, window.bottomRight() - QPoint(8, 8) * scale), QColor(28, 28, 28));
    EXPECT_EQ(at(s, dialog.bottomRight() - QPoint(8, 8) * scale), QColor(42, 42, 42));

    // The "Off" button of the switch: dimmed background and text; the "On" one dark.
    const QRect off = s.rects.at("switchOff"), on = s.rects.at("switchOn");
    EXPECT_EQ(at(s, QPoint(off.center().x(), off.top() + 6 * scale)), QColor(34, 34, 34));
    EXPECT_EQ(at(s, QPoint(on.center().x(), on.top() + 6 * scale)), QColor(26, 26, 26));
    EXPECT_LE(nearest(s, off.adjusted(12 * scale, 0, -12 * scale, 0), QColor(146, 146, 146)), 2) << "the text colour";
    EXPECT_EQ(s.logical.at("switchOff").width(), 115);

    // The separator: one grey line across the window's content.
    const QRect separator = s.rects.at("separator");
    EXPECT_EQ(s.logical.at("separator").height(), 1);
    for (int x = separator.left(); x <= separator.right(); x += 37) {
        EXPECT_EQ(at(s, QPoint(x, separator.top())), QColor(90, 90, 90)) << x;
    }

    // Icon buttons: the sheet's sizes, and on the screen exactly their picture for the scale.
    const QString suffix = scale == 2 ? QStringLiteral("@2x.png") : QStringLiteral(".png");
    for (const char* id : {"resetButton", "lockButton", "closeButton", "cropButton", "rotateButton", "swapButton",
                           "likeButton", "addButton", "deleteButton", "importButton", "exportButton"}) {
        ASSERT_TRUE(s.rects.contains(id)) << id;
        EXPECT_EQ(s.logical.at(id), QSize(22, 22)) << id;
        EXPECT_EQ(s.rects.at(id).size(), QSize(22, 22) * scale) << id;
        EXPECT_LE(differenceFromPicture(s, s.rects.at(id), QStringLiteral(":/icons/22/") + id + suffix), 2) << id;
    }
    for (const char* id : {"settingsButton", "panelLeftButton", "filmstripButton", "panelRightButton", "previewButton",
                           "zoomButton", "histogramButton", "clippingButton", "resetAllButton", "lastSettingsButton",
                           "undoButton", "redoButton", "shareButton"}) {
        ASSERT_TRUE(s.rects.contains(id)) << id;
        EXPECT_EQ(s.logical.at(id), QSize(44, 44)) << id;
        EXPECT_LE(differenceFromPicture(s, s.rects.at(id), QStringLiteral(":/icons/44/") + id + suffix), 2) << id;
    }
    EXPECT_LE(differenceFromPicture(s, s.rects.at("settingsBadge"),
                                    QStringLiteral(":/icons/44/settingsButton_badge") + suffix),
              2);
    EXPECT_EQ(s.logical.at("SliderMarker"), QSize(22, 22));
    EXPECT_LE(differenceFromPicture(s, s.rects.at("SliderMarker"), QStringLiteral(":/icons/22/SliderMarker") + suffix),
              2);

    // A browser cell's stars at rating 3: three white, two dark grey ("★" 10 pt, 2 px apart).
    const QRect stars = s.rects.at("stars");
    EXPECT_EQ(s.logical.at("stars"), QSize(58, 10));
    for (int i = 0; i < 5; ++i) {
        // The middle of each star's cell, clear of its neighbours' glyph edges.
        const QRect cell(stars.left() + (i * 12 + 2) * scale, stars.top(), 6 * scale, stars.height());
        const QColor colour = i < 3 ? QColor(255, 255, 255) : QColor(128, 128, 128);
        EXPECT_LE(nearest(s, cell, colour), 2) << "star " << i + 1;
        if (i >= 3) {
            EXPECT_GT(nearest(s, cell, QColor(255, 255, 255)), 100) << "star " << i + 1 << " is not filled";
        }
    }

    // The tool header's on/off switch shows its checked picture.
    EXPECT_LE(nearest(s, s.rects.at("onOff"), QColor(3, 189, 255)), 2);
    EXPECT_EQ(at(s, s.rects.at("toolHeader").center() + QPoint(0, 12 * scale)), QColor(55, 55, 55));
}

INSTANTIATE_TEST_SUITE_P(Scales, WidgetGallery, ::testing::Values(1, 2),
                         [](const auto& info) { return std::to_string(info.param) + "x"; });

} // namespace
