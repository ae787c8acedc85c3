// The keyboard-shortcut table: display names, the file's line rules, reloading and a missing file.
#include "ui/HotkeyListWidget.h"

#include "UiTestSupport.h"

#include <QFile>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lumivant;

TEST(HotkeyListWidget, DisplayNamesJoinedByPlus) {
    const std::pair<QString, QString> cases[] = {
        {"ctrl + shift + z", "Ctrl+Shift+Z"}, {"cmd+s", "Ctrl+S"}, {"meta+left", "Win+Left"},
        {"f5", "F5"}, {"f", "F"}, {"space", "SPACE"}, {"Option+Down", "Alt+Down"}, {"control+up", "Ctrl+Up"},
    };
    for (const auto& [written, shown] : cases) {
        EXPECT_EQ(HotkeyListWidget::displayHotkey(written), shown) << written.toStdString();
    }
    test::MessageRecorder messages;
    EXPECT_EQ(HotkeyListWidget::displayHotkey(QStringLiteral("+")), QStringLiteral("+"));
    EXPECT_TRUE(messages.has(QtDebugMsg, "Failed to parse hotkey: + - using raw string"));
}

TEST(HotkeyListWidget, FileRulesReloadAndMissingFile) {
    test::styledApplication();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("hotkeys.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("# comment\n\n   \nEditor | ctrl + shift + z | Redo\nBrowser|f5\nGlobal | cmd+, | Preferences\n"
               "Editor||Nothing bound\n");
    file.close();

    HotkeyListWidget widget;
    QTableWidget* table = widget.table();
    EXPECT_EQ(table->columnCount(), 3);
    EXPECT_EQ(table->horizontalHeaderItem(1)->text(), QStringLiteral("Hotkey"));
    EXPECT_EQ(table->editTriggers(), QAbstractItemView::NoEditTriggers);
    test::MessageRecorder messages;
    for (int load = 0; load < 2; ++load) {
        ASSERT_TRUE(widget.loadFile(path));
        ASSERT_EQ(table->rowCount(), 3) << "one set of rows after load " << load;
    }
    EXPECT_TRUE(messages.has(QtDebugMsg, "Invalid hotkey line (expected 3 parts): Browser|f5"));
    const QString expected[3][3] = {{"Editor", "Ctrl+Shift+Z", "Redo"},
                                    {"Global", "Ctrl+,", "Preferences"},
                                    {"Editor", "", "Nothing bound"}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(table->item(r, c)->text(), expected[r][c]) << r << "," << c;

    const QString missing = dir.filePath(QStringLiteral("none.txt"));
    EXPECT_FALSE(widget.loadFile(missing));
    EXPECT_TRUE(messages.has(QtDebugMsg, "Failed to open file: " + missing.toStdString()));
    EXPECT_EQ(table->rowCount(), 3) << "rows unchanged";
}
