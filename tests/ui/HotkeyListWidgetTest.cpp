// The keyboard-shortcut table: display names, the file's line rules, reloading and a missing file.
#include "ui/HotkeyListWidget.h"

#include "UiTestSupport.h"
#include "support/ConsoleCapture.h"

#include <QFile>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace lumivant;

// Modifier names are matched whatever their case, and several spellings share one label: ctrl,
// control and cmd all show as Ctrl, while meta shows as Win and option as Alt. Spaces around the
// plus signs are dropped.
TEST(HotkeyListWidget, DisplayNamesJoinedByPlus) {
    const std::pair<QString, QString> cases[] = {
        {"ctrl + shift + z", "Ctrl+Shift+Z"}, {"cmd+s", "Ctrl+S"}, {"meta+left", "Win+Left"},
        {"f5", "F5"}, {"f", "F"}, {"space", "SPACE"}, {"Option+Down", "Alt+Down"}, {"control+up", "Ctrl+Up"},
    };
    for (const auto& [written, shown] : cases) {
        EXPECT_EQ(HotkeyListWidget::displayHotkey(written), shown) << written.toStdString();
    }
    // The capture starts after the table of cases, so the message checked below can only come from
    // the lone plus, which is the separator itself and leaves no key name to show.
    const test::ConsoleCapture console;
    EXPECT_EQ(HotkeyListWidget::displayHotkey(QStringLiteral("+")), QStringLiteral("+"));
    EXPECT_TRUE(console.has("Failed to parse hotkey: + - using raw string"));
}

TEST(HotkeyListWidget, FileRulesReloadAndMissingFile) {
    test::styledApplication();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("hotkeys.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Seven lines give three rows: the comment, the empty line and the line of spaces are skipped,
    // and "Browser|f5" has two parts and is refused. "Editor||Nothing bound" still has three
    // parts, so it is kept with an empty hotkey.
    file.write("# comment\n\n   \nEditor | ctrl + shift + z | Redo\nBrowser|f5\nGlobal | cmd+, | Preferences\n"
               "Editor||Nothing bound\n");
    // Closing flushes QFile's buffer, so that loadFile finds the whole text when it opens the path
    // itself.
    file.close();

    HotkeyListWidget widget;
    QTableWidget* table = widget.table();
    EXPECT_EQ(table->columnCount(), 3);
    EXPECT_EQ(table->horizontalHeaderItem(1)->text(), QStringLiteral("Hotkey"));
    EXPECT_EQ(table->editTriggers(), QAbstractItemView::NoEditTriggers);
    const test::ConsoleCapture console;
    // The second pass shows that a load replaces the rows: if it appended them, the count would be
    // 6.
    for (int load = 0; load < 2; ++load) {
        ASSERT_TRUE(widget.loadFile(path));
        ASSERT_EQ(table->rowCount(), 3) << "one set of rows after load " << load;
    }
    EXPECT_TRUE(console.has("Invalid hotkey line (expected 3 parts): Browser|f5"));
    const QString expected[3][3] = {{"Editor", "Ctrl+Shift+Z", "Redo"},
                                    {"Global", "Ctrl+,", "Preferences"},
                                    {"Editor", "", "Nothing bound"}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(table->item(r, c)->text(), expected[r][c]) << r << "," << c;

    const QString missing = dir.filePath(QStringLiteral("none.txt"));
    EXPECT_FALSE(widget.loadFile(missing));
    EXPECT_TRUE(console.has("Failed to open file: " + missing.toStdString()));
    EXPECT_EQ(table->rowCount(), 3) << "rows unchanged";
}

TEST(HotkeyListWidget, OnlyARegularFileOfBoundedSizeIsRead) {
    test::styledApplication();
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    const std::string shipped = folder + "/shipped.txt";
    std::ofstream(shipped) << "Editor | ctrl + shift + z | Redo\nGlobal | cmd+, | Preferences\n";
    // A list of real lines, larger than any list of the program's commands can be.
    const std::string large = folder + "/large.txt";
    {
        // The inner scope closes the stream, so the full 2 MiB or more are on disk before the file
        // is loaded.
        std::ofstream out(large);
        for (int i = 0; out.tellp() < 2 * 1024 * 1024; ++i) out << "Browser | ctrl + " << i << " | Command " << i << "\n";
    }
    const std::string zero = folder + "/zero.txt";
    // A device that never ends has no useful size to compare with a limit, so it has to be refused
    // by its type, which is seen through the link.
    std::filesystem::create_symlink("/dev/zero", zero);
    const std::string fifo = folder + "/fifo.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Were the pipe opened, this writer would hand it a valid line and end it.
    std::thread writer([&] {
        // Opening a pipe for writing blocks until a reader opens it, hence the separate thread.
        std::ofstream out(fifo);
        out << "Browser | f | From the pipe\n";
    });

    const struct {
        std::string path;
        // Only the start of the message is compared for the large file, as the text after the
        // parenthesis is left open.
        std::string logged;
    } refused[] = {
        {large, "WARNING [Preferences] Hotkey list not read: too large ("},
        {zero, "WARNING [Preferences] Hotkey list not read: not a regular file: " + zero},
        {fifo, "WARNING [Preferences] Hotkey list not read: not a regular file: " + fifo},
    };
    HotkeyListWidget widget;
    // The good list is loaded first, so that each refusal has rows it could wrongly clear or
    // replace.
    ASSERT_TRUE(widget.loadFile(QString::fromStdString(shipped)));
    ASSERT_EQ(widget.table()->rowCount(), 2);
    for (const auto& c : refused) {
        SCOPED_TRACE(c.path);
        // A fresh capture for each case keeps an earlier refusal's message from satisfying this
        // one.
        const test::ConsoleCapture log;
        EXPECT_FALSE(widget.loadFile(QString::fromStdString(c.path)));
        EXPECT_NE(log.text().find(c.logged), std::string::npos) << log.text();
        EXPECT_EQ(widget.table()->rowCount(), 2) << "the page keeps what it showed";
        EXPECT_EQ(widget.table()->item(0, 2)->text(), QStringLiteral("Redo"));
    }
    // Let the writer go: a reader that takes nothing.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    // The reader stays open until the writer has finished, since writing to a pipe without readers
    // raises SIGPIPE. The short line fits in the pipe's buffer, so nobody has to read it.
    writer.join();
    ::close(reader);
    // The shipped list still loads after the refusals.
    EXPECT_TRUE(widget.loadFile(QString::fromStdString(shipped)));
    EXPECT_EQ(widget.table()->rowCount(), 2);
}
