#include "ui/widgets/StyleSheet.h"

#include <QFile>
#include <QMap>
#include <QRegularExpression>

#include <stdexcept>

namespace lumivant {

namespace {
QString& sheetText() {
    static QString text;
    return text;
}
} // namespace

const QString& appStyleSheet() { return sheetText(); }

QString substituteStyleVariables(const QString& text) {
    const qsizetype begin = text.indexOf(QStringLiteral("VARIABLES_BEGIN"));
    if (begin < 0) {
        return text;
    }
    const qsizetype end = text.indexOf(QStringLiteral("VARIABLES_END"), begin);
    if (end < 0) {
        return text;
    }
    const QString block = text.mid(begin, end - begin);
    static const QRegularExpression definition(QStringLiteral(R"((_var_\w+)\s*=\s*([^\n]*))"));
    QMap<QString, QString> values;
    for (auto it = definition.globalMatch(block); it.hasNext();) {
        const auto match = it.next();
        values[match.captured(1)] = match.captured(2).trimmed();
    }
    // Only the rules after the block are substituted; the block itself stays readable.
    QString rules = text.mid(end);
    // Longest names first, so that a name that prefixes another never cuts it.
    QStringList names = values.keys();
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& name : names) {
        rules.replace(QRegularExpression(QRegularExpression::escape(name) + QStringLiteral(R"((?!\w))")), values[name]);
    }
    return text.left(end) + rules;
}

void loadAppStyleSheet() {
    QFile file(QStringLiteral(":/desktop.qss"));
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("Failed to load style sheet :/desktop.qss");
    }
    sheetText() = substituteStyleVariables(QString::fromUtf8(file.readAll()));
}

} // namespace lumivant
