// The folder tree in a window, styled by the shipped sheet, on whatever display the environment
// names (its test runs it on a private Xvfb). It makes a small folder fixture, shows the tree
// opened along <fixture>/Photos/2020, saves a picture of the whole screen and a list of the
// rows on the screen with their state and rectangles (device pixels), and exits.
//
//   catalog_dir_tree_screen <output folder>   writes <folder>/screen.png and <folder>/rows.json
#include "app/Settings.h"
#include "app/UIStateStore.h"
#include "catalog/BrowserModel.h"
#include "catalog/CatalogRepository.h"
#include "catalog/DirTreeEntry.h"
#include "catalog/DirTreeLabels.h"
#include "catalog/DirTreeView.h"
#include "ui/widgets/ScrollArea.h"
#include "ui/widgets/StyleSheet.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

#include <cstdio>
#include <filesystem>

using namespace lumivant;
namespace fs = std::filesystem;

namespace {

QJsonObject rectOf(const QWidget* widget, qreal ratio) {
    const QRect logical(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    return {{"x", qRound(logical.x() * ratio)},
            {"y", qRound(logical.y() * ratio)},
            {"w", qRound(logical.width() * ratio)},
            {"h", qRound(logical.height() * ratio)}};
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    loadAppStyleSheet();
    app.setStyleSheet(appStyleSheet());
    const fs::path output = argv[1];
    const fs::path fixture = output / "tree";
    fs::remove_all(fixture);
    for (const char* sub : {"Photos/2020", "Photos/2021/Summer", "Photo/x", "Empty"}) {
        fs::create_directories(fixture / sub);
    }

    Settings settings;
    settings.settingsLoaded = true;
    settings.filesReadOnly = true;
    UIStateStore store(settings);
    store.ready = true;
    const CatalogRepository catalog((output / "catalog" / "v1").string());
    BrowserModel model(settings, store, catalog);

    QWidget window;
    window.setObjectName(QStringLiteral("window"));
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* tree = new DirTreeView(&window, model, store);
    layout->addWidget(tree);
    window.setGeometry(0, 0, 300, 460);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        return 3;
    }
    const std::string current = (fixture / "Photos" / "2020").string();
    settings.ui.browser.directory.current = current;
    store.publish();
    if (!QTest::qWaitFor([&] { return tree->selectedEntry() != nullptr && !tree->isBusy(); }, 20000)) {
        return 4;
    }
    // The scroll to the selected row, then a paint of what it shows.
    const auto selectedInView = [&] {
        const QWidget* viewport = tree->scrollArea()->viewport();
        const QWidget* row = tree->selectedEntry();
        const int top = row->mapTo(viewport, QPoint(0, 0)).y();
        return top >= 0 && top + row->height() <= viewport->height();
    };
    if (!QTest::qWaitFor(selectedInView, 20000)) {
        return 5;
    }
    window.repaint();
    QApplication::processEvents();

    const qreal ratio = window.devicePixelRatio();
    const QRect shown(window.mapToGlobal(QPoint(0, 0)), window.size());
    QJsonArray rows;
    for (const DirTreeEntry* entry : tree->rows()) {
        const QRect rowRect(entry->mapToGlobal(QPoint(0, 0)), entry->size());
        if (!shown.contains(rowRect)) {
            continue;
        }
        QJsonObject row{{"path", QString::fromStdString(entry->path())},
                        {"level", entry->level()},
                        {"isOpen", entry->opener()->property("isOpen").toString()},
                        {"selected", entry->isSelected()},
                        {"row", rectOf(entry, ratio)},
                        {"opener", rectOf(entry->opener(), ratio)},
                        {"name", rectOf(entry->nameLabel(), ratio)}};
        rows.append(row);
    }
    const QJsonObject document{{"ratio", ratio}, {"fixture", QString::fromStdString(fixture.string())}, {"rows", rows}};
    QFile list(QString::fromStdString((output / "rows.json").string()));
    if (!list.open(QIODevice::WriteOnly) || list.write(QJsonDocument(document).toJson()) < 0) {
        return 5;
    }
    list.close();
    const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
    return screen.save(QString::fromStdString((output / "screen.png").string()), "PNG") ? 0 : 6;
}
