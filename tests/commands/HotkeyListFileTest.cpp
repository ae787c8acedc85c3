// The shipped shortcut list: each line is scope | hotkey | description, each hotkey is the default
// hotkey of a registered command of the scope's area with that command's title in the description,
// and the preferences' page lists every line.
#include "EditorCommandsTestSupport.h"

#include "app/Paths.h"
#include "ui/HotkeyListWidget.h"
#include "ui/SettingsDialog.h"

#include <QFile>
#include <QListWidget>
#include <QStackedWidget>
#include <QTableWidget>

#include <map>

using namespace lumivant;
using namespace lumivant::test;

TEST_F(EditorCommandsTest, TheShippedShortcutListNamesTheCommandsHotkeys) {
    QFile file(QString::fromStdString(paths::configDir()) + QStringLiteral("/hotkeys.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text)) << file.fileName().toStdString();
    const QString text = QString::fromUtf8(file.readAll());
    const std::map<std::string, std::string> areas{{"Global", "ck.global."},
                                                   {"Browser", "ck.browser."},
                                                   {"Editor", "ck.editor."},
                                                   {"Fullscreen Preview", "ck.fs_preview."}};
    std::map<std::string, int> linesPerScope;
    int lines = 0;
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        ++lines;
        const QStringList fields = line.split(QLatin1Char('|'));
        ASSERT_EQ(fields.size(), 3) << line.toStdString();
        const std::string scope = fields[0].trimmed().toStdString();
        const std::string hotkey = fields[1].trimmed().toStdString();
        const std::string description = fields[2].trimmed().toStdString();
        ASSERT_TRUE(areas.count(scope)) << line.toStdString();
        ++linesPerScope[scope];
        EXPECT_FALSE(description.empty()) << line.toStdString();
        // The commands of the area with this hotkey; one with a title names it in the description.
        bool found = false, titled = false, named = false;
        for (const auto& [key, command] : manager().registry().commands()) {
            if (key.rfind(areas.at(scope), 0) != 0 || command->info().hotkey.toString() != hotkey) continue;
            found = true;
            // A title with a count names its fixed start.
            const std::string& full = command->info().title;
            const std::string title = full.substr(0, full.find(" %1"));
            if (!title.empty()) {
                titled = true;
                named = named || description.find(title) != std::string::npos;
            }
        }
        EXPECT_TRUE(found) << "no " << scope << " command has the hotkey: " << line.toStdString();
        EXPECT_TRUE(!titled || named) << "the description names no title: " << line.toStdString();
    }
    for (const auto& [scope, prefix] : areas) EXPECT_GT(linesPerScope[scope], 0) << scope;

    // The preferences' shortcut page reads the same file.
    SettingsDialog dialog(nullptr, QStringLiteral("Keyboard Shortcuts"));
    dialog.show();
    auto* list = dialog.pageStack()->currentWidget()->findChild<HotkeyListWidget*>();
    ASSERT_NE(list, nullptr) << dialog.pageList()->currentItem()->text().toStdString();
    EXPECT_EQ(list->table()->rowCount(), lines);
}
