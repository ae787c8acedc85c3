#pragma once
// What the widget tests share: one QApplication per test process with the application's style
// sheet applied (the offscreen platform of the test main), and a recorder of Qt's messages.
#include "ui/widgets/StyleSheet.h"

#include "support/TestApplication.h"

#include <QApplication>
#include <QImage>
#include <QRegularExpression>
#include <QWidget>

#include <string>
#include <utility>
#include <vector>

namespace lumivant::test {

// Never destroyed: widgets of a test may outlive it until the process exits.
inline QApplication& styledApplication() {
    static QApplication* const app = [] {
        QApplication* created = makeTestApplication<QApplication>("ui-test").release();
        loadAppStyleSheet();
        created->setStyleSheet(appStyleSheet());
        return created;
    }();
    return *app;
}

// Every Qt message (debug, warning, ...) while it lives.
class MessageRecorder {
public:
    MessageRecorder() {
        messages().clear();
        previous_ = qInstallMessageHandler(&record);
    }
    ~MessageRecorder() { qInstallMessageHandler(previous_); }
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    const std::vector<std::pair<QtMsgType, std::string>>& all() const { return messages(); }
    bool has(QtMsgType type, const std::string& text) const {
        for (const auto& [t, m] : messages()) {
            if (t == type && m == text) return true;
        }
        return false;
    }

private:
    static std::vector<std::pair<QtMsgType, std::string>>& messages() {
        static std::vector<std::pair<QtMsgType, std::string>> recorded;
        return recorded;
    }
    static void record(QtMsgType type, const QMessageLogContext&, const QString& text) {
        messages().emplace_back(type, text.toStdString());
    }
    QtMessageHandler previous_ = nullptr;
};

// The widget as the style draws it (offscreen: no screen needed).
inline QImage rendered(QWidget& widget) { return widget.grab().toImage(); }

// The application's sheet with the background of the tool header's rule replaced by `colour`;
// empty when the sheet has no such rule.
inline QString sheetWithToolHeaderBackground(const QString& colour) {
    QString sheet = appStyleSheet();
    const QRegularExpression headerRule(QStringLiteral("#toolHeader \\{\\s*background-color:[^;]*;"));
    if (!sheet.contains(headerRule)) return {};
    return sheet.replace(headerRule, QStringLiteral("#toolHeader { background-color: %1;").arg(colour));
}

} // namespace lumivant::test
