/*
 * Loads the style sheet, resolves its variables and restyles widgets. loadAppStyleSheet reads the
 * resource through readStyleSheetFile, which passes the text to substituteStyleSheetVariables, and
 * stores the result in the one string that appStyleSheet returns by reference. Loading again
 * changes the text behind that reference but restyles no widget.
 */
#include "ui/widgets/StyleSheet.h"

#include "app/Log.h"

#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QStyle>
#include <QTextStream>
#include <QVariant>
#include <QWidget>

namespace lumivant {

namespace {
// Created on first use, so it does not depend on the order in which static objects are
// initialised.
QString& sheetText() {
    static QString text;
    return text;
}
} // namespace

const QString& appStyleSheet() { return sheetText(); }

void loadAppStyleSheet() { sheetText() = readStyleSheetFile(QStringLiteral(":/desktop.qss")); }

QString readStyleSheetFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        log(levels::warning, "[UI]", "Failed to load QSS:", path);
        return {};
    }
    QTextStream stream(&file);
    const QString sheet = stream.readAll();
    file.close();
    return substituteStyleSheetVariables(sheet);
}

QString substituteStyleSheetVariables(const QString& sheet) {
    static const QRegularExpression block(QStringLiteral(R"(VARIABLES_BEGIN\s*([\s\S]*?)\s*VARIABLES_END)"));
    const QRegularExpressionMatch found = block.match(sheet);
    if (!found.hasMatch()) {
        log(levels::warning, "[UI]", "No VARIABLES_BEGIN/END section found in QSS");
        return sheet;
    }
    // The value is the rest of the line without outer spaces: "_var_Gap = 2px" maps _var_Gap to
    // "2px".
    static const QRegularExpression definition(QStringLiteral(R"(_var_(\w+)\s*=\s*([^\n]+))"));
    // Ordered by name; a later definition replaces an earlier one.
    QMap<QString, QString> values;
    for (auto it = definition.globalMatch(found.capturedView(1)); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        values.insert(QStringLiteral("_var_") + match.captured(1), match.captured(2).trimmed());
    }
    // Word boundaries on both sides: _var_Panel is never replaced inside _var_PanelHeader.
    QString result = sheet;
    // Each pass works on the result of the one before, so a value may name a variable that sorts
    // later. With _var_A = _var_B and _var_B = red, _var_A ends as red; a value naming an earlier
    // variable keeps that name as text.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QRegularExpression use(QStringLiteral(R"(\b)") + QRegularExpression::escape(it.key()) +
                                     QStringLiteral(R"(\b)"));
        result.replace(use, it.value());
    }
    return result;
}

void setWidgetClassAndStyleSheet(QWidget* widget, const QString& className, const QString& styleSheet) {
    if (widget == nullptr) {
        return;
    }
    widget->setProperty("class", className);
    widget->setStyleSheet(styleSheet);
}

void repolish(QWidget* widget) {
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

} // namespace lumivant
