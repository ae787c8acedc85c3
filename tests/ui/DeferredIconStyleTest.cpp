// The application's base style: building a menu bar reads no icon file (so Qt's image-format
// plugins stay unloaded until a picture is needed), and the icons it defers draw exactly what the
// default style's draw.
#include "ui/widgets/DeferredIconStyle.h"

#include "support/FreshProcess.h"
#include "support/TestApplication.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QMainWindow>
#include <QMenuBar>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyleFactory>

#include <gtest/gtest.h>

#include <memory>

using namespace lumivant;

namespace {

QApplication& application() {
    static QApplication* const app = [] {
        QApplication* created = test::makeTestApplication<QApplication>("ui-deferred-icon-style-test").release();
        installDeferredIconStyle();
        return created;
    }();
    return *app;
}

bool imagePluginLoaded() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/imageformats/libq");
}

// In a fresh process: the other test's icons load the plugins.
TEST(DeferredIconStyleFirstUse, BuildingAMenuBarLoadsNoImagePlugin) {
    if (!test::inFreshProcess()) return;
    application();
    ASSERT_FALSE(imagePluginLoaded()) << "nothing has read an image yet";
    QMainWindow window;
    window.menuBar()->addMenu(QStringLiteral("Edit"))->addAction(QStringLiteral("Undo"));
    window.resize(400, 300);
    EXPECT_FALSE(imagePluginLoaded());
}

TEST(DeferredIconStyle, DeferredIconsDrawWhatTheDefaultStyleDraws) {
    application();
    const auto* deferring = qobject_cast<const QProxyStyle*>(QApplication::style());
    ASSERT_NE(deferring, nullptr);
    // A fresh default style of the same kind, which reads its icons as Qt always does.
    const std::unique_ptr<QStyle> plain(QStyleFactory::create(deferring->baseStyle()->name()));
    ASSERT_NE(plain, nullptr);
    for (const QStyle::StandardPixmap which :
         {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton,
          QStyle::SP_MessageBoxWarning}) {
        SCOPED_TRACE(static_cast<int>(which));
        const QIcon expected = plain->standardIcon(which);
        const QIcon icon = deferring->standardIcon(which);
        EXPECT_FALSE(icon.isNull());
        EXPECT_EQ(icon.availableSizes(), expected.availableSizes());
        for (const QSize size : {QSize(8, 16), QSize(16, 16), QSize(32, 32)}) {
            EXPECT_EQ(icon.actualSize(size), expected.actualSize(size));
            for (const qreal ratio : {1.0, 2.0}) {
                const QImage drawn = icon.pixmap(size, ratio).toImage();
                EXPECT_FALSE(drawn.isNull());
                EXPECT_EQ(drawn, expected.pixmap(size, ratio).toImage()) << size.width() << "x" << size.height();
            }
        }
    }
}

} // namespace
