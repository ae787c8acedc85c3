/*
 * Shows a text list of hotkeys as a read-only table of three columns. loadFile() checks and reads
 * the file, parseHotkeys() cuts it into entries, and populate() replaces the table's rows, passing
 * the key column through displayHotkey() for the platform's key names. A file that is refused
 * leaves the table as it was, while text that was read replaces it even when no line in it was
 * usable.
 */
#include "ui/HotkeyListWidget.h"

#include "app/Log.h"

#include <QHash>
#include <QHeaderView>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace lumivant {

namespace {

constexpr const char* kLogTag = "[Preferences]";
// The shipped list is about 2 KiB; thirty times that is more than any list of this program's
// commands can hold.
constexpr std::size_t kMaxFileBytes = 64 * 1024;

// The hash keys must be lower case, because displayHotkey() lowers a part before looking it up.
struct KeyNames {
    QHash<QString, QString> modifiers;
    QHash<QString, QString> arrows;
    QString separator;
};

const KeyNames& keyNames() {
    static const KeyNames names = [] {
        // Chosen once, on the first call. On macOS the symbols stand side by side, so
        // "shift+cmd+s" becomes "⇧⌘S"; elsewhere the same entry becomes "Shift+Ctrl+S".
        if (QSysInfo::productType() == QLatin1String("macos")) {
            return KeyNames{{{"shift", "⇧"}, {"command", "⌘"}, {"cmd", "⌘"}, {"option", "⌥"},
                             {"control", "^"}, {"ctrl", "^"}, {"alt", "⌥"}, {"meta", "⌘"}},
                            {{"left", "←"}, {"right", "→"}, {"up", "↑"}, {"down", "↓"}},
                            QString()};
        }
        return KeyNames{{{"shift", "Shift"}, {"command", "Ctrl"}, {"cmd", "Ctrl"}, {"option", "Alt"},
                         {"control", "Ctrl"}, {"ctrl", "Ctrl"}, {"alt", "Alt"}, {"meta", "Win"}},
                        {{"left", "Left"}, {"right", "Right"}, {"up", "Up"}, {"down", "Down"}},
                        QStringLiteral("+")};
    }();
    return names;
}

} // namespace

HotkeyListWidget::HotkeyListWidget(QWidget* parent) : QWidget(parent), table_(new QTableWidget(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    table_->setColumnCount(3);
    table_->setHorizontalHeaderLabels({QStringLiteral("Scope"), QStringLiteral("Hotkey"), QStringLiteral("Description")});
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Keeps the rows in the order of the file. With sorting on, populate() could see a row move as
    // soon as one of its cells was set, and the next cell would land in another row.
    table_->setSortingEnabled(false);
    QHeaderView* header = table_->horizontalHeader();
    header->setSectionsClickable(false);
    header->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(2, QHeaderView::Stretch);
    table_->verticalHeader()->setVisible(false);
    table_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(table_, 1);
}

// True means the file was read, not that it held valid entries: bad lines are logged and skipped
// by the parser.
bool HotkeyListWidget::loadFile(const QString& path) {
    // Only a regular file of a bounded size is read: a device (/dev/zero) never ends, a pipe may
    // never be written, and a huge list would hold the page for seconds. The test follows links.
    namespace fs = std::filesystem;
    const fs::path file(path.toStdString());
    std::error_code error;
    // The error_code overload does not throw. A path whose status cannot be determined counts as
    // not existing in the next test and is reported as a failure to open.
    const fs::file_status status = fs::status(file, error);
    if (!fs::exists(status)) {
        log(levels::warning, kLogTag, "Failed to open file:", path);
        return false;
    }
    if (!fs::is_regular_file(status)) {
        log(levels::warning, kLogTag, "Hotkey list not read: not a regular file:", file.string());
        return false;
    }
    const std::uintmax_t size = fs::file_size(file, error);
    // On failure file_size() returns the largest possible value, so the error is tested first to
    // avoid reporting a nonsensical size. The error itself is handled together with a failed open
    // below.
    if (!error && size > kMaxFileBytes) {
        log(levels::warning, kLogTag, "Hotkey list not read: too large (" + std::to_string(size) + " bytes, at most " +
                                          std::to_string(kMaxFileBytes) + "):",
            file.string());
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    if (error || !in) {
        log(levels::warning, kLogTag, "Failed to open file:", path);
        return false;
    }
    // One byte more than the bound: a file that grew since is still refused.
    std::string bytes(kMaxFileBytes + 1, '\0');
    // A file shorter than the buffer ends this read in a failed state, which is expected: gcount()
    // tells how many bytes arrived, and the string is cut to that.
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (bytes.size() > kMaxFileBytes) {
        log(levels::warning, kLogTag, "Hotkey list not read: grew past " + std::to_string(kMaxFileBytes) + " bytes:",
            file.string());
        return false;
    }
    // The file was opened in binary mode, so Windows line ends arrive whole on every platform and
    // are reduced to plain line feeds here.
    bytes.erase(std::remove(bytes.begin(), bytes.end(), '\r'), bytes.end());
    parseHotkeys(QString::fromStdString(bytes));
    return true;
}

void HotkeyListWidget::parseHotkeys(const QString& text) {
    std::vector<HotkeyEntry> rows;
    for (const QString& rawLine : text.split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        const QStringList fields = line.split(QLatin1Char('|'));
        // Empty fields count: "Editor | cmd+s |" has three parts and gives an empty description. A
        // further bar inside a description makes four, and the line is left out with a warning.
        if (fields.size() != 3) {
            log(levels::warning, kLogTag, "Invalid hotkey line (expected 3 parts):", line);
            continue;
        }
        rows.push_back({fields[0].trimmed(), fields[1].trimmed(), fields[2].trimmed()});
    }
    populate(rows);
}

void HotkeyListWidget::populate(const std::vector<HotkeyEntry>& rows) {
    // Deletes the old items but keeps the header labels.
    table_->clearContents();
    // The rows have to exist before setItem(), which refuses a position outside the table. The
    // table owns the items it is given.
    table_->setRowCount(static_cast<int>(rows.size()));
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        table_->setItem(i, 0, new QTableWidgetItem(rows[i].scope));
        table_->setItem(i, 1, new QTableWidgetItem(displayHotkey(rows[i].hotkey)));
        table_->setItem(i, 2, new QTableWidgetItem(rows[i].description));
    }
    table_->resizeRowsToContents();
}

// Changes what is displayed and nothing else. White space goes first, so "Ctrl + Shift + a" and
// "ctrl+shift+a" are shown alike.
QString HotkeyListWidget::displayHotkey(const QString& hotkey) {
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    QString compact = hotkey;
    compact.remove(whiteSpace);
    const QStringList parts = compact.split(QLatin1Char('+'), Qt::SkipEmptyParts);
    // Reached by an empty hotkey, returned without a warning, and by one made of plus signs alone,
    // which is logged and shown as written.
    if (parts.isEmpty()) {
        if (!hotkey.isEmpty()) {
            log(levels::warning, kLogTag, "Failed to parse hotkey:", hotkey, "- using raw string");
        }
        return hotkey;
    }
    const KeyNames& names = keyNames();
    QStringList shown;
    for (const QString& part : parts) {
        const QString lower = part.toLower();
        // Modifiers are tried first, then arrows; a part in neither table is put in capitals, so
        // "tab" is shown as "TAB". The parts keep the order they were written in.
        if (auto found = names.modifiers.constFind(lower); found != names.modifiers.constEnd()) {
            shown << *found;
        } else if (auto arrow = names.arrows.constFind(lower); arrow != names.arrows.constEnd()) {
            shown << *arrow;
        } else {
            shown << part.toUpper();
        }
    }
    return shown.join(names.separator);
}

} // namespace lumivant
