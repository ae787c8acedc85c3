// The image-format plugins are loaded by the preload, off the calling thread, and Qt's readers
// still decode through them afterwards.
#include "app/ImagePluginPreload.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace {

bool imagePluginMapped() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/imageformats/libq");
}

TEST(ImagePluginPreload, LoadsThePluginsOnThePoolAndReadersStillUseThem) {
    int argc = 1;
    char name[] = "app_image_plugin_preload_test";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    ASSERT_FALSE(imagePluginMapped()) << "nothing has asked for an image format yet";

    lumivant::preloadImageFormatPlugins();
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_TRUE(imagePluginMapped());

    // A JPEG (a plugin's format) written and read back through the loaded plugin.
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(qRgb(200, 40, 90));
    QByteArray bytes;
    QBuffer out(&bytes);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    ASSERT_TRUE(QImageWriter(&out, "jpeg").write(image));
    QBuffer in(&bytes);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QImage read = QImageReader(&in).read();
    ASSERT_FALSE(read.isNull());
    const QRgb pixel = read.pixel(4, 4);
    EXPECT_NEAR(qRed(pixel), 200, 4);
    EXPECT_NEAR(qGreen(pixel), 40, 4);
    EXPECT_NEAR(qBlue(pixel), 90, 4);
}

} // namespace
