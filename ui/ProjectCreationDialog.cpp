/*
 * Runs the inherited text prompt and folds its outcomes into one result: a cancel and an empty
 * entry both give no name.
 */
#include "ui/ProjectCreationDialog.h"

namespace lumivant {

ProjectCreationDialog::ProjectCreationDialog(const QString& prompt, const QString& initialText)
    : StringEditDialog(prompt, initialText) {
    setWindowTitle(QStringLiteral("Create Project"));
}

std::optional<std::string> ProjectCreationDialog::projectName() {
    exec();
    if (!isAccepted() || text().isEmpty()) {
        return std::nullopt;
    }
    return text().toStdString();
}

} // namespace lumivant
