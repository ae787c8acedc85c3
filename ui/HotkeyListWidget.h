#pragma once
// The keyboard shortcuts as a read-only table "Scope", "Hotkey", "Description", read from a text
// file of lines "scope | hotkey | description" ("#" starts a comment). Hotkeys are shown in the
// platform's words ("ctrl + shift + z" as "Ctrl+Shift+Z"). Line problems and a missing file go to
// Qt's debug stream; a file refused unread (not a regular file, or larger than a list can be) to
// the log. GUI thread only.
#include <QString>
#include <QWidget>

#include <vector>

class QTableWidget;

namespace lumivant {

struct HotkeyEntry {
    QString scope;
    QString hotkey; // as written in the file
    QString description;
};

class HotkeyListWidget : public QWidget {
    Q_OBJECT
public:
    explicit HotkeyListWidget(QWidget* parent = nullptr);

    // False, with the table left as it was, when the file cannot be opened or is refused: only a
    // regular file (links followed) of at most 64 KiB is read.
    bool loadFile(const QString& path);
    void parseHotkeys(const QString& text);
    // Replaces the table's rows.
    void populate(const std::vector<HotkeyEntry>& rows);
    static QString displayHotkey(const QString& hotkey);

    QTableWidget* table() const { return table_; }

private:
    QTableWidget* table_;
};

} // namespace lumivant
